#pragma once
// A PlatformClient that records every call, with a hook run at each idle pass
// so a test can drive the platform from inside its own event loop.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace varnel::test {

struct MouseCall {
    char kind;  // 'm' move, 'd' down, 'u' up
    MouseButton button;
    int x;
    int y;
    bool operator==(const MouseCall&) const = default;
};

struct KeyCall {
    bool down;
    Key key;
    bool repeat;
    bool operator==(const KeyCall&) const = default;
};

class FakeClient : public PlatformClient {
public:
    void onIdle() override
    {
        if (inIdle)
            ++nestedIdle;
        struct Flag {
            bool& f;
            ~Flag() { f = false; }
        } flag{inIdle};
        inIdle = true;
        ++idle;
        if (idleHook)
            idleHook();
    }
    void onTimer() override { ++timer; }
    void onPaint() override { ++paint; }
    void onMouseMove(int x, int y) override { mouse.push_back({'m', MouseButton::Left, x, y}); }
    void onMouseDown(MouseButton b, int x, int y) override { mouse.push_back({'d', b, x, y}); }
    void onMouseUp(MouseButton b, int x, int y) override { mouse.push_back({'u', b, x, y}); }
    void onWheel(int delta) override { wheel.push_back(delta); }
    void onKeyDown(Key key, bool autoRepeat) override { keys.push_back({true, key, autoRepeat}); }
    void onKeyUp(Key key) override { keys.push_back({false, key, false}); }
    void onText(const std::string& utf8) override { texts.push_back(utf8); }
    void onMenu(int id) override
    {
        menus.push_back(id);
        if (menuHook)
            menuHook(id);
    }
    void onActivate(bool active) override { activations.push_back(active); }
    bool onCloseQuery() override
    {
        ++closeQueries;
        return allowClose;
    }
    void onClosed() override
    {
        ++closed;
        idleAtClose = idle;
    }
    bool isWaitingForPlayer() const override { return false; }
    bool writeStateFile(const std::string&) override { return false; }

    int idle = 0;
    int nestedIdle = 0;
    bool inIdle = false;
    int timer = 0;
    int paint = 0;
    int closeQueries = 0;
    int closed = 0;
    int idleAtClose = -1;
    bool allowClose = true;
    std::vector<MouseCall> mouse;
    std::vector<int> wheel;
    std::vector<KeyCall> keys;
    std::vector<std::string> texts;
    std::vector<int> menus;
    std::vector<bool> activations;
    std::function<void()> idleHook;
    std::function<void(int)> menuHook;
};

// Waits (on the event loop) for a modal dialog or popup menu to appear and
// hands it to `act`; `act` returns true once it has answered.
inline void answerModal(std::function<bool(QWidget*)> act)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        QWidget* w = QApplication::activePopupWidget();
        if (!w)
            w = QApplication::activeModalWidget();
        if (w && act(w)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

}  // namespace varnel::test
