#include "platform/desktop/GamepadSource.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QMenu>
#include <QSocketNotifier>
#include <QTimer>

#include <SDL.h>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <map>
#include <string>

#include "common/Trace.h"

namespace varnel {

static_assert(static_cast<int>(PadButton::A) == SDL_CONTROLLER_BUTTON_A);
static_assert(static_cast<int>(PadButton::Start) == SDL_CONTROLLER_BUTTON_START);
static_assert(static_cast<int>(PadButton::DpadRight) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
static_assert(static_cast<int>(PadAxis::RightTrigger) == SDL_CONTROLLER_AXIS_TRIGGERRIGHT);

namespace {

// The folder where controllers appear as device nodes: a change there is a plug.
constexpr const char* kInputFolder = "/dev/input";
// After a plug the device node's permissions are set a moment later.
constexpr int kPlugSettleMs[] = {250, 1500};
// A controller SDL reads without a device node of ours to watch.
constexpr int kPollMs = 20;

// One open controller, and the device node we watch to know when it has input. The
// node is opened only to be woken: what it says is thrown away, SDL reads its own.
struct Controller {
    SDL_GameController* controller = nullptr;
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
};

// A dialog or menu of the platform's own has the keyboard: the controller is its keys.
QWidget* modalTarget()
{
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (QApplication::activeModalWidget()) return QApplication::focusWidget() ? QApplication::focusWidget()
                                                                               : QApplication::activeModalWidget();
    return nullptr;
}

void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &release);
}

// The D-pad moves between the controls (Tab) except where the arrows have a use of
// their own (lists, menus, and the controls that take Left and Right); A presses the
// button with the focus, or Enter elsewhere (the default button); B is Escape.
void padInDialog(QWidget* target, PadButton button)
{
    const bool listLike = qobject_cast<QAbstractItemView*>(target) || qobject_cast<QMenu*>(target);
    switch (button) {
    case PadButton::DpadUp:
        if (listLike) sendKey(target, Qt::Key_Up);
        else sendKey(target, Qt::Key_Backtab, Qt::ShiftModifier);
        break;
    case PadButton::DpadDown:
        if (listLike) sendKey(target, Qt::Key_Down);
        else sendKey(target, Qt::Key_Tab);
        break;
    case PadButton::DpadLeft: sendKey(target, Qt::Key_Left); break;
    case PadButton::DpadRight: sendKey(target, Qt::Key_Right); break;
    case PadButton::A:
        if (auto* b = qobject_cast<QAbstractButton*>(target)) b->click();
        else sendKey(target, Qt::Key_Return);
        break;
    case PadButton::B: sendKey(target, Qt::Key_Escape); break;
    default: break;
    }
}

}  // namespace

class GamepadSource::Impl {
public:
    GamepadSource* owner = nullptr;
    Dispatch dispatch;
    bool started = false;
    std::map<SDL_JoystickID, Controller> controllers;
    QFileSystemWatcher* watcher = nullptr;
    QTimer* pollTimer = nullptr;
    bool lostTraced = false;

    void open(int index)
    {
        SDL_GameController* gc = SDL_GameControllerOpen(index);
        if (!gc) {
            traceLog(std::string("gamepad: cannot open controller: ") + SDL_GetError());
            return;
        }
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
        if (controllers.count(id)) {
            SDL_GameControllerClose(gc);
            return;
        }
        Controller c;
        c.controller = gc;
        const char* path = SDL_JoystickPath(SDL_GameControllerGetJoystick(gc));
        if (path && *path) c.fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (c.fd >= 0) {
            c.notifier = new QSocketNotifier(c.fd, QSocketNotifier::Read, owner);
            QSocketNotifier* notifier = c.notifier;
            QObject::connect(c.notifier, &QSocketNotifier::activated, owner, [this, notifier, fd = c.fd] {
                char buffer[1024];
                ssize_t n = 0;
                while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
                }
                // A device pulled out stays readable (with an error) until SDL has seen it
                // go: the notifier rests meanwhile instead of firing in a loop, and the
                // device folder's change brings the removal.
                if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) notifier->setEnabled(false);
                owner->pump();
            });
        }
        controllers[id] = c;
        traceLog(std::string("gamepad: ") + (SDL_GameControllerName(gc) ? SDL_GameControllerName(gc) : "controller") +
                 " attached");
        updatePolling();
    }

    void close(SDL_JoystickID id)
    {
        auto it = controllers.find(id);
        if (it == controllers.end()) return;
        Controller& c = it->second;
        // Possibly inside its own signal: deleted once that has returned.
        if (c.notifier) {
            c.notifier->setEnabled(false);
            c.notifier->deleteLater();
        }
        if (c.fd >= 0) ::close(c.fd);
        SDL_GameControllerClose(c.controller);
        controllers.erase(it);
        // Whatever it held is let go.
        if (dispatch) dispatch([](PlatformClient& c) { c.onPadLost(); });
        traceLog("gamepad: controller removed");
        updatePolling();
    }

    void updatePolling()
    {
        bool needed = false;
        for (const auto& [id, c] : controllers) needed = needed || c.fd < 0;
        if (needed && !pollTimer->isActive()) pollTimer->start();
        if (!needed) pollTimer->stop();
    }

    // Buttons pressed while a dialog had them: their release is the dialog's too, even
    // when the press closed it.
    std::array<bool, static_cast<size_t>(PadButton::Count)> pressedInDialog{};

    void button(PadButton b, bool down)
    {
        bool& inDialog = pressedInDialog[static_cast<size_t>(b)];
        if (!down && inDialog) {
            inDialog = false;
            return;
        }
        if (QWidget* target = modalTarget()) {
            if (down) {
                inDialog = true;
                padInDialog(target, b);
            }
            return;
        }
        if (dispatch) dispatch([&](PlatformClient& c) { c.onPadButton(b, down); });
    }
};

GamepadSource::GamepadSource(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>())
{
    Impl& d = *impl_;
    d.owner = this;
    d.pollTimer = new QTimer(this);
    d.pollTimer->setInterval(kPollMs);
    connect(d.pollTimer, &QTimer::timeout, this, [this] { pump(); });
    // Qt has the process's signals; SDL must not take them over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Controllers are read through the kernel's event devices, which speak only when
    // something changes: a raw HID device streams its reports hundreds of times a
    // second, sticks at rest or not, and would wake the game for each.
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        traceLog(std::string("gamepad: no controller support: ") + SDL_GetError());
        return;
    }
    d.started = true;
    d.watcher = new QFileSystemWatcher(this);
    // A system without the folder (a container, say) has no controllers to plug.
    if (QFileInfo::exists(QString::fromLatin1(kInputFolder))) d.watcher->addPath(QString::fromLatin1(kInputFolder));
    connect(d.watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        for (int ms : kPlugSettleMs) QTimer::singleShot(ms, this, [this] { pump(); });
    });
    pump();
}

GamepadSource::~GamepadSource()
{
    Impl& d = *impl_;
    if (!d.started) return;
    d.dispatch = nullptr;
    while (!d.controllers.empty()) d.close(d.controllers.begin()->first);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void GamepadSource::setClient(PlatformClient* client)
{
    if (!client) {
        impl_->dispatch = nullptr;
        return;
    }
    impl_->dispatch = [client](const std::function<void(PlatformClient&)>& call) { call(*client); };
}

void GamepadSource::setDispatch(Dispatch dispatch) { impl_->dispatch = std::move(dispatch); }
bool GamepadSource::started() const { return impl_->started; }
int GamepadSource::controllerCount() const { return static_cast<int>(impl_->controllers.size()); }
bool GamepadSource::polling() const { return impl_->pollTimer->isActive(); }

void GamepadSource::pump()
{
    Impl& d = *impl_;
    if (!d.started) return;
    SDL_GameControllerUpdate();
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) {
        switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: d.open(event.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: d.close(event.cdevice.which); break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (event.cbutton.button < static_cast<int>(PadButton::Count))
                d.button(static_cast<PadButton>(event.cbutton.button), event.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (modalTarget()) break;
            if (d.dispatch && event.caxis.axis < static_cast<int>(PadAxis::Count)) {
                const auto axis = static_cast<PadAxis>(event.caxis.axis);
                const int value = event.caxis.value;
                d.dispatch([&](PlatformClient& c) { c.onPadAxis(axis, value); });
            }
            break;
        default: break;
        }
    }
}

}  // namespace varnel
