// AurxGone: a dependency that lies where the loader does not look.
extern "C" int AurxGoneValue()
{
    return 1;
}
