// Any bytes a user's openvrpaths.vrpath holds: the edits stay inside them,
// and an edit they accept says exactly what it should.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "openvr_paths.h"

namespace {

using Json = nlohmann::json;
// C++ escapes each backslash once here; inside the registry's JSON text the same path carries
// every backslash doubled.
const std::string kOurs = "C:\\Aurivex\\SteamVR\\aurivex";

bool IsOurs(const std::string& entry)
{
    return aurx::vrpath::SameFolder(entry, kOurs);
}

// Every member but external_drivers unchanged, and that one as given.
void ExpectSameBut(const std::string& before, const std::string& after, const Json& drivers)
{
    // The last two arguments turn exceptions off and let comments pass, so before is read as
    // leniently as the edits read it. The caller gets here only after an edit reported a change,
    // so before is one object and the indexing below can add or replace the member.
    Json expected = Json::parse(before, nullptr, false, true);
    const Json got = Json::parse(after, nullptr, false, true);
    expected["external_drivers"] = drivers;
    if (got != expected)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace aurx::vrpath;
    const std::string text(reinterpret_cast<const char*>(data), size);
    Registry registry;
    const FileProblem problem = Read(text, &registry);

    const Edit added = AddDriver(text, kOurs, IsOurs);
    // Read sets the yardstick: an edit has to refuse exactly what Read refuses, and a refused file
    // may not ask to be written.
    if (added.problem != problem || (problem != FileProblem::None && added.changed))
        std::abort();
    if (added.changed) {
        // Order counts: the JSON arrays compare element by element, so the new entry has to be
        // last.
        std::vector<std::string> list = registry.externalDrivers;
        list.push_back(kOurs);
        ExpectSameBut(text, added.text, list);
    }

    // Removal runs on the output of the addition, changed or not. An input refused above therefore
    // has to come back in added.text and be refused for the same reason.
    const Edit removed = RemoveDrivers(added.text, IsOurs);
    if (removed.problem != problem)
        std::abort();
    if (removed.changed) {
        Registry after;
        if (Read(added.text, &after) != FileProblem::None)
            std::abort();
        std::vector<std::string> kept;
        for (const std::string& e : after.externalDrivers)
            if (!IsOurs(e))
                kept.push_back(e);
        // With nothing kept the member must be null; an empty array would fail the comparison.
        ExpectSameBut(added.text, removed.text, kept.empty() ? Json(nullptr) : Json(kept));
    }
    // Results are ignored here: these two calls only have to survive the bytes.
    std::string name;
    ManifestName(text, &name);
    LinesWith(text, "aurivex", 10);
    return 0;
}
