// The live view's drawing: where the instruments point for a pose, and that
// an absent device is drawn grey with the words "not present".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "live_view.h"

using namespace aurx::window;

namespace {

const Box kArea = {0, 0, 260, 560};

DeviceFrame Frame(int32_t result, double yaw = 0, double pitch = 0, double roll = 0)
{
    DeviceFrame f{};
    f.name = "HMD";
    f.result = result;
    f.yaw = yaw;
    f.pitch = pitch;
    f.roll = roll;
    return f;
}

Scene Draw(const DeviceFrame& f, const AngleHistory& h = AngleHistory(), double now = 0)
{
    Scene s;
    DrawDevice(f, h, now, kArea, 1.0f, s);
    return s;
}

std::vector<const Primitive*> Find(const Scene& s, Role role)
{
    std::vector<const Primitive*> found;
    for (const Primitive& p : s.items)
        if (p.role == role)
            found.push_back(&p);
    return found;
}

// Degrees clockwise from straight up, from a to b on the screen (y down).
double Bearing(Point a, Point b)
{
    double deg = std::atan2(b.x - a.x, a.y - b.y) * 180.0 / 3.14159265358979323846;
    return deg < 0 ? deg + 360.0 : deg;
}

bool HasText(const Scene& s, const std::string& text)
{
    return std::any_of(s.items.begin(), s.items.end(),
                       [&](const Primitive& p) { return p.shape == Shape::Text && p.text == text; });
}

// The dial shows the angle that turns Cursorlook's pointer sideways: Pitch,
// which grows as the head turns left. The needle turns with the head: a
// right turn (Pitch falling) points it right, where the dial's -90 is.
TEST(LiveView, DialNeedleTurnsWithTheHead)
{
    const struct {
        double pitch, bearing;
    } cases[] = {{0, 0}, {-90, 90}, {90, 270}, {180, 180}, {-180, 180}, {-45, 45}, {179.5, 180.5}, {-30, 30}, {720, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pitch);
        Scene s = Draw(Frame(0, 0, c.pitch));
        auto needles = Find(s, Role::DialNeedle);
        ASSERT_EQ(needles.size(), 1u);
        EXPECT_NEAR(Bearing(needles[0]->a, needles[0]->b), c.bearing, 0.01);
    }
    // A right turn on the screen: the tip right of the centre, towards the
    // label that names the value there.
    Scene right = Draw(Frame(0, 0, -60));
    const Primitive* needle = Find(right, Role::DialNeedle)[0];
    EXPECT_GT(needle->b.x, needle->a.x + 10);
    const Primitive* rightLabel = nullptr;
    for (const Primitive& p : right.items)
        if (p.shape == Shape::Text && p.a.y > needle->a.y - 12 && p.a.y < needle->a.y && p.a.x > needle->a.x + 10 &&
            p.a.x < needle->a.x + 80)
            rightLabel = &p;
    ASSERT_NE(rightLabel, nullptr);
    EXPECT_EQ(rightLabel->text, "-90");
    // Neither Yaw (tilt) nor Roll (nod) moves the needle.
    Scene s = Draw(Frame(0, 60, 90, -120));
    EXPECT_NEAR(Bearing(Find(s, Role::DialNeedle)[0]->a, Find(s, Role::DialNeedle)[0]->b), 270.0, 0.01);
    EXPECT_EQ(NeedleBearing(std::nan("")), 0.0);
    // Each angle is named by what the head does, then by its field.
    EXPECT_TRUE(HasText(s, "turn (Pitch) 90.0\xC2\xB0"));
    EXPECT_TRUE(HasText(s, "nod (Roll) -120.0\xC2\xB0"));
    EXPECT_TRUE(HasText(s, "tilt (Yaw) 60.0\xC2\xB0"));
    EXPECT_TRUE(HasText(Draw(Frame(1)), "turn (Pitch)"));
}

// The horizon moves with the nod (Roll) and banks with the tilt (Yaw).
TEST(LiveView, HorizonMovesWithRollAndBanksWithYaw)
{
    auto horizon = [](double yaw, double pitch, double roll) {
        Scene s = Draw(Frame(0, yaw, pitch, roll));
        auto lines = Find(s, Role::Horizon);
        EXPECT_EQ(lines.size(), 1u);
        return lines.empty() ? Primitive{} : *lines[0];
    };
    auto bank = [](const Primitive& line) {
        return std::atan2(line.b.y - line.a.y, line.b.x - line.a.x) * 180.0 / 3.14159265358979323846;
    };
    const Primitive level = horizon(0, 0, 0);
    EXPECT_NEAR(level.a.y, level.b.y, 0.01);  // level
    const Primitive up = horizon(0, 0, 30);
    EXPECT_GT(up.a.y, level.a.y + 5);  // nodding up: the horizon drops
    EXPECT_NEAR(bank(up), 0.0, 0.01);
    const Primitive tilted = horizon(30, 0, 0);
    EXPECT_NEAR(std::fabs(bank(tilted)), 30.0, 0.5);
    EXPECT_NEAR((tilted.a.y + tilted.b.y) / 2, level.a.y, 0.5);  // banked about the centre, not moved
    // The turn leaves the horizon alone.
    const Primitive turned = horizon(0, 80, 0);
    EXPECT_NEAR(turned.a.y, level.a.y, 0.01);
    EXPECT_NEAR(turned.b.y, level.b.y, 0.01);
    // Nodded past the vertical the ball is all sky or all ground: no horizon line.
    Scene s = Draw(Frame(0, 0, 0, 90));
    EXPECT_TRUE(Find(s, Role::Horizon).empty());
}

TEST(LiveView, AbsentDeviceIsGreyAndSaysNotPresent)
{
    for (int32_t result : {1, 2, -1}) {
        SCOPED_TRACE(result);
        DeviceFrame f = Frame(result, 90, 10, 10);
        f.isController = true;
        f.buttons = 0x3F;
        f.trigger = 1.0f;
        Scene s = Draw(f);
        auto words = Find(s, Role::NotPresent);
        ASSERT_EQ(words.size(), 1u);
        EXPECT_EQ(words[0]->text, "not present");
        for (const Primitive& p : s.items)
            EXPECT_TRUE(p.color.IsGrey()) << "role " << int(p.role) << " " << p.text;
        EXPECT_TRUE(Find(s, Role::DialNeedle).empty());
        EXPECT_TRUE(Find(s, Role::Horizon).empty());
        EXPECT_TRUE(Find(s, Role::Trigger).empty());
        EXPECT_TRUE(Find(s, Role::AxesDot).empty());
    }
    // Present: colour, and no such words.
    Scene s = Draw(Frame(0));
    EXPECT_TRUE(Find(s, Role::NotPresent).empty());
    EXPECT_FALSE(Find(s, Role::DialNeedle)[0]->color.IsGrey());
}

TEST(LiveView, ControllerShowsButtonsTriggerAndAxes)
{
    DeviceFrame f = Frame(0);
    f.isController = true;
    f.buttons = 1 | 16;
    f.trigger = 0.5f;
    f.axisX = 1.0f;
    f.axisY = 1.0f;
    Scene s = Draw(f);
    int lit = 0;
    for (const Primitive* p : Find(s, Role::Button))
        if (p->shape == Shape::FilledCircle && !p->color.IsGrey())
            ++lit;
    EXPECT_EQ(lit, 2);
    auto trigger = Find(s, Role::Trigger);
    ASSERT_EQ(trigger.size(), 1u);
    auto dot = Find(s, Role::AxesDot);
    ASSERT_EQ(dot.size(), 1u);
    // Full right and up: the dot sits in the top right corner of its square.
    auto pads = Find(s, Role::AxesPad);
    ASSERT_EQ(pads.size(), 1u);
    const Primitive* frame = pads[0];
    EXPECT_NEAR(dot[0]->a.x, frame->b.x, 0.5);
    EXPECT_NEAR(dot[0]->a.y, frame->a.y, 0.5);
    // Out-of-range inputs stay inside the drawing.
    f.trigger = 7.0f;
    f.axisX = -40.0f;
    Scene wild = Draw(f);
    EXPECT_LE(Find(wild, Role::Trigger)[0]->b.x, kArea.right);
    EXPECT_GE(Find(wild, Role::AxesDot)[0]->a.x, kArea.left);
    // An HMD has none of them.
    Scene hmd = Draw(Frame(0));
    EXPECT_TRUE(Find(hmd, Role::Button).empty());
}

TEST(LiveView, PlotScrollsOverTenSecondsAndBreaksAtGapsAndWraps)
{
    AngleHistory h;
    // 12 s at 50 Hz: yaw ramps and wraps once, absent for one second.
    for (int i = 0; i <= 600; ++i) {
        const double t = i * 0.02;
        float yaw = static_cast<float>(std::fmod(t * 50.0, 360.0) - 180.0);
        h.Add({t, yaw, 10.0f, -10.0f, !(t >= 5.0 && t < 6.0)});
    }
    Scene s = Draw(Frame(0), h, 12.0);
    auto yaw = Find(s, Role::PlotYaw);
    auto pitch = Find(s, Role::PlotPitch);
    // Pitch: one piece before the gap and one after it.
    ASSERT_EQ(pitch.size(), 2u);
    // Yaw also breaks where it wraps from +180 to -180 (at t = 7.2).
    EXPECT_EQ(yaw.size(), 3u);
    float minX = 1e9f, maxX = -1e9f;
    for (const Primitive* p : pitch)
        for (uint32_t i = 0; i < p->count; ++i) {
            const Point q = s.points[p->first + i];
            minX = std::min(minX, q.x);
            maxX = std::max(maxX, q.x);
            // +10 degrees lies just above the plot's middle line.
            EXPECT_LT(q.y, kArea.bottom);
        }
    // Only the last 10 s are drawn, from the left edge to the right edge.
    EXPECT_NEAR(maxX - minX, kArea.Width() - 20, 2.0);

    // The ring keeps its capacity and the newest samples.
    AngleHistory full;
    for (size_t i = 0; i < AngleHistory::kCapacity * 3; ++i)
        full.Add({i * 0.001, 0, 0, 0, true});
    EXPECT_EQ(full.Size(), AngleHistory::kCapacity);
    EXPECT_NEAR(full.At(full.Size() - 1).t, (AngleHistory::kCapacity * 3 - 1) * 0.001, 1e-9);
}

// The view paints only frames that differ from the one shown: a still head
// with a full plot draws the same picture at every later frame (its level
// traces are one segment each, from the left edge), and any move, even one
// that shows only in the words, draws another.
TEST(LiveView, StillHeadDrawsTheSamePictureFrameAfterFrame)
{
    AngleHistory h;
    double t = 0;
    auto frameAt = [&](double until, float pitch) {
        for (; t < until; t += 1 / 60.0)
            h.Add({t, 3.0f, pitch, -2.0f, true});
        return Draw(Frame(0, 3, pitch, -2), h, t - 1 / 60.0);
    };
    const Scene first = frameAt(11.0, 12.5f);
    for (const Primitive* trace : Find(first, Role::PlotPitch)) {
        EXPECT_EQ(trace->count, 2u);
        EXPECT_NEAR(first.points[trace->first].x, kArea.left + 10, 0.01) << "from the plot's left edge";
    }
    const Scene later = frameAt(11.5, 12.5f);
    EXPECT_TRUE(SameDrawing(first, later));
    EXPECT_TRUE(SameDrawing(later, frameAt(14.2, 12.5f)));
    // A tenth of a degree moves no line by a pixel but changes the words.
    Scene moved = frameAt(14.25, 12.6f);
    EXPECT_FALSE(SameDrawing(later, moved));
    // Still again, it keeps changing while the move scrolls through the
    // plot, and is steady once the move has left it.
    EXPECT_FALSE(SameDrawing(moved, frameAt(15.0, 12.6f)));
    EXPECT_TRUE(SameDrawing(frameAt(25.0, 12.6f), frameAt(25.5, 12.6f)));
    EXPECT_FALSE(SameDrawing(Draw(Frame(0, 3, 12.6, -2), h, 25.5), Draw(Frame(1), h, 25.5)));

    // What the view says in words.
    EXPECT_EQ(DescribeReading(Frame(0, 3, -12.5, -2)),
              "HMD: turn (Pitch) -12.5\xC2\xB0, nod (Roll) -2.0\xC2\xB0, tilt (Yaw) 3.0\xC2\xB0, X 0.000 Y 0.000 Z "
              "0.000 m");
    EXPECT_EQ(DescribeReading(Frame(1)), "HMD: not present");
}

TEST(LiveView, ScalesWithTheDpi)
{
    Scene one, two;
    DrawDevice(Frame(0, 0, 30), AngleHistory(), 0, kArea, 1.0f, one);
    DrawDevice(Frame(0, 0, 30), AngleHistory(), 0, {0, 0, 520, 1120}, 2.0f, two);
    auto n1 = Find(one, Role::DialNeedle)[0], n2 = Find(two, Role::DialNeedle)[0];
    EXPECT_NEAR(n2->size, n1->size * 2, 0.01);
    EXPECT_NEAR(Bearing(n2->a, n2->b), 330.0, 0.01);
    EXPECT_NEAR(Find(two, Role::Title)[0]->size, Find(one, Role::Title)[0]->size * 2, 0.01);
}

// Present devices share the view; an absent one is a single line, so a head
// tracker alone gets all of it.
TEST(LiveView, PresentDevicesGetTheRoomAndAnAbsentOneIsALine)
{
    const Box area = {0, 0, 900, 600};
    const struct {
        bool present[3];
        int panels;
    } cases[] = {
        {{true, false, false}, 1},
        {{false, true, true}, 2},
        {{true, true, true}, 3},
        {{false, false, false}, 0},
    };
    for (const auto& c : cases) {
        DeviceSlot slots[3];
        PlaceDevices(c.present, area, 1.0f, slots);
        float panelWidth = 0, lines = 0;
        int panels = 0;
        for (int i = 0; i < 3; ++i) {
            const Box& b = slots[i].box;
            EXPECT_EQ(slots[i].line, !c.present[i]);
            EXPECT_GE(b.left, area.left);
            EXPECT_LE(b.right, area.right);
            EXPECT_GE(b.top, area.top);
            EXPECT_LE(b.bottom, area.bottom);
            if (slots[i].line) {
                EXPECT_LE(b.Height(), 30.0f);
                lines += b.Height();
            } else {
                ++panels;
                panelWidth += b.Width();
            }
            for (int j = 0; j < i; ++j) {
                const Box& o = slots[j].box;
                EXPECT_TRUE(b.right <= o.left || o.right <= b.left || b.bottom <= o.top || o.bottom <= b.top)
                    << "slots " << j << " and " << i << " overlap";
            }
        }
        EXPECT_EQ(panels, c.panels);
        // The panels take the whole width and all the height the lines leave.
        if (panels) {
            EXPECT_GT(panelWidth, area.Width() - 3 * 8.0f - 1);
            EXPECT_GT(slots[c.present[0] ? 0 : 1].box.Height(), area.Height() - lines - 3 * 8.0f - 1);
        }
    }
    Scene s;
    DrawAbsentDevice("Controller 1", {0, 570, 900, 596}, 1.0f, s);
    EXPECT_TRUE(HasText(s, "Controller 1"));
    EXPECT_EQ(Find(s, Role::NotPresent).size(), 1u);
    for (const Primitive& p : s.items)
        EXPECT_TRUE(p.color.IsGrey()) << "an absent device is drawn in greys";
}

}  // namespace
