// Any Keys.ini text: the reader never fails, each problem names a line of
// the text, what reads back is named in words that read back the same, and
// a board driven by it answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "actions.h"
#include "keys_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace aurx::keys;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const KeysRead read = ReadKeys(text);
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    for (const KeysProblem& p : read.problems) {
        if (p.line < 1 || p.line > lines || ProblemText(p).empty())
            std::abort();
    }
    for (const Binding& b : read.bindings) {
        if (!TakesMode(b.action, b.mode) || b.line < 1 || b.line > lines)
            std::abort();
        for (const Input& input : b.inputs) {
            Input back;
            KeysProblem problem;
            if (!ParseInput(InputName(input), &back, &problem) || !(back == input))
                std::abort();
        }
    }
    (void)BindingsText(read.bindings);
    // A binding written into any text reads back from it.
    Binding centre;
    centre.inputs.push_back({{Device::Mouse, 0, kMouseX2}, 0});
    const KeysRead again = ReadKeys(WithBinding(text, centre));
    bool found = false;
    for (const Binding& b : again.bindings)
        found = found || (b.action == Action::Centre && b.inputs == centre.inputs);
    if (again.Ok() && !found)
        std::abort();
    Board board;
    board.Bind(WithDefaults(read.bindings, DefaultBindings(true)));
    Controls controls(board.Bindings());
    for (const Binding& b : board.Bindings())
        for (const Input& input : b.inputs)
            board.Down(input.source);
    (void)controls.Pass(board.States());
    board.LoseAll();
    (void)controls.Pass(board.States());
    return 0;
}
