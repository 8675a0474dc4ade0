// The desktop's game controllers through SDL, driven by a virtual controller of SDL's
// own: plugged in and out, its buttons and sticks reach the engine, and a dialog of the
// platform's own takes them as keys while it is open.

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <SDL.h>
#include <gtest/gtest.h>

#include "FakeClient.h"
#include "platform/desktop/GamepadSource.h"
#include "platform/desktop/NameEntryDialog.h"

namespace varnel::test {
namespace {

struct PadCall {
    char kind;  // 'b' button, 'a' axis, 'l' lost
    int which;
    int value;
    bool operator==(const PadCall&) const = default;
};

class PadClient : public FakeClient {
public:
    void onPadButton(PadButton button, bool down) override { pad.push_back({'b', static_cast<int>(button), down}); }
    void onPadAxis(PadAxis axis, int value) override { pad.push_back({'a', static_cast<int>(axis), value}); }
    void onPadLost() override { pad.push_back({'l', 0, 0}); }
    std::vector<PadCall> pad;
};

// A virtual controller with the standard layout, opened so its state can be set.
struct VirtualPad {
    int index = -1;
    SDL_Joystick* joystick = nullptr;
    VirtualPad()
    {
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
        if (index >= 0) joystick = SDL_JoystickOpen(index);
    }
    ~VirtualPad() { unplug(); }
    void unplug()
    {
        if (joystick) SDL_JoystickClose(joystick);
        joystick = nullptr;
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        index = -1;
    }
};

// A source reading one virtual controller into a recording client, with what the
// controller reported on being opened (its axes at rest) left out.
struct PadRig {
    GamepadSource source;
    PadClient client;
    VirtualPad pad;
    PadRig()
    {
        source.setClient(&client);
        source.pump();
        client.pad.clear();
    }
    bool ready() const { return source.started() && pad.joystick; }
    void press(SDL_GameControllerButton button)
    {
        SDL_JoystickSetVirtualButton(pad.joystick, button, 1);
        source.pump();
        SDL_JoystickSetVirtualButton(pad.joystick, button, 0);
        source.pump();
    }
};

TEST(GamepadSource, AVirtualControllerIsPluggedReadAndUnplugged)
{
    GamepadSource source;
    ASSERT_TRUE(source.started());
    PadClient client;
    source.setClient(&client);
    EXPECT_EQ(source.controllerCount(), 0);
    EXPECT_FALSE(source.polling()) << "no timer runs without a controller";

    auto pad = std::make_unique<VirtualPad>();
    ASSERT_GE(pad->index, 0) << SDL_GetError();
    ASSERT_NE(pad->joystick, nullptr) << SDL_GetError();
    source.pump();
    EXPECT_EQ(source.controllerCount(), 1);
    EXPECT_TRUE(source.polling()) << "a controller without a device node is read on a timer";

    // What the controller reported when it was opened (its axes at rest) is not this test's.
    client.pad.clear();
    SDL_JoystickSetVirtualButton(pad->joystick, SDL_CONTROLLER_BUTTON_A, 1);
    source.pump();
    SDL_JoystickSetVirtualButton(pad->joystick, SDL_CONTROLLER_BUTTON_A, 0);
    source.pump();
    SDL_JoystickSetVirtualButton(pad->joystick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
    source.pump();
    SDL_JoystickSetVirtualAxis(pad->joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    source.pump();
    const std::vector<PadCall> expected = {
        {'b', static_cast<int>(PadButton::A), 1},
        {'b', static_cast<int>(PadButton::A), 0},
        {'b', static_cast<int>(PadButton::DpadDown), 1},
        {'a', static_cast<int>(PadAxis::RightTrigger), 32767},
    };
    EXPECT_EQ(client.pad, expected);

    // Unplugged with the D-pad and the trigger held: the engine is told to let go.
    client.pad.clear();
    pad->unplug();
    source.pump();
    EXPECT_EQ(source.controllerCount(), 0);
    EXPECT_FALSE(source.polling()) << "the timer stops with the last controller";
    ASSERT_FALSE(client.pad.empty());
    EXPECT_EQ(client.pad.back(), (PadCall{'l', 0, 0}));
}

// While a modal dialog is open the engine hears nothing: the D-pad moves the focus, A
// presses the focused button, B is Escape.
TEST(GamepadSource, ADialogTakesTheControllerAsKeys)
{
    PadRig rig;
    ASSERT_TRUE(rig.ready()) << SDL_GetError();

    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* first = new QPushButton("first", &dialog);
    auto* second = new QPushButton("second", &dialog);
    second->move(0, 40);
    int firstPressed = 0, secondPressed = 0;
    QObject::connect(first, &QPushButton::clicked, [&] { ++firstPressed; });
    QObject::connect(second, &QPushButton::clicked, [&] { ++secondPressed; });
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    first->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &dialog; }));
    const auto press = [&](SDL_GameControllerButton button) { rig.press(button); };
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(QApplication::focusWidget(), second);
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(secondPressed, 1);
    EXPECT_EQ(firstPressed, 0);
    press(SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_EQ(QApplication::focusWidget(), first);
    press(SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(dialog.isVisible()) << "B is Escape: the dialog is rejected";
    EXPECT_TRUE(rig.client.pad.empty()) << "nothing reached the engine";
}

class PresetNames : public NameEntryHandler {
public:
    std::string firstName() const override { return "山田"; }
    std::string secondName() const override { return ""; }
    std::string defaultFirstName() const override { return "佐藤"; }
    std::string defaultSecondName() const override { return ""; }
    bool confirm(std::string& first, std::string& second, std::string&) override
    {
        taken.push_back(first + "/" + second);
        return true;
    }
    std::vector<std::string> taken;
};

// Name entry with the controller: A in the box takes the name shown (ＯＫ is the default
// button); down reaches デフォルト, the preset name, and down again ＯＫ.
TEST(GamepadSource, NameEntryTakesThePresetOrTheNameShown)
{
    PadRig rig;
    ASSERT_TRUE(rig.ready()) << SDL_GetError();
    const struct {
        const char* how;
        std::vector<SDL_GameControllerButton> buttons;
        const char* taken;
    } rows[] = {
        {"A at once", {SDL_CONTROLLER_BUTTON_A}, "山田/"},
        {"the preset, then ＯＫ",
         {SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
          SDL_CONTROLLER_BUTTON_A},
         "佐藤/"},
        {"B cannot cancel it", {SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_A}, "山田/"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.how);
        PresetNames names;
        NameEntryDialog dialog(names, nullptr);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        dialog.firstBox()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &dialog; }));
        for (SDL_GameControllerButton b : r.buttons) rig.press(b);
        EXPECT_EQ(names.taken, std::vector<std::string>{r.taken});
        EXPECT_FALSE(dialog.isVisible());
        dialog.hide();
    }
    EXPECT_TRUE(rig.client.pad.empty()) << "nothing reached the engine";
}

}  // namespace
}  // namespace varnel::test
