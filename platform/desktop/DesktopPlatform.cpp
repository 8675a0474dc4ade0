#include "platform/desktop/DesktopPlatform.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/common/FolderAccess.h"
#include "platform/common/MovieModule.h"
#include "platform/common/DeferredSoundDevice.h"
#include "platform/common/OpenAlDevice.h"
#include "platform/common/ModuleMoviePlayer.h"
#include "platform/desktop/AnimatedPointer.h"
#include "platform/desktop/DialogBuilder.h"
#include "platform/desktop/DrawingArea.h"
#include "platform/desktop/GamepadSource.h"
#include "platform/desktop/MainWindow.h"
#include "platform/desktop/QtTranslations.h"
#include "platform/desktop/NameEntryDialog.h"
#include "platform/desktop/SaveLoadDialog.h"
#include "platform/desktop/SettingsDialog.h"
#include "platform/desktop/SessionBus.h"
#include "platform/desktop/TerminationSignals.h"

namespace varnel {

namespace {

constexpr int kTickMilliseconds = 55;

// Sets a flag for the lifetime of a scope, exceptions included.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

Qt::CursorShape cursorFor(int shape)
{
    // 30 to 41 are the game's animated cursors; until those are loaded the
    // pointing hand stands in for all of them, so click-map areas still show.
    if (shape >= 30 && shape <= 41)
        return Qt::PointingHandCursor;
    switch (shape) {
    case 1: return Qt::PointingHandCursor;
    case 2: return Qt::WaitCursor;
    case 3: return Qt::IBeamCursor;
    case 4: return Qt::CrossCursor;
    case 5: return Qt::BlankCursor;
    default: return Qt::ArrowCursor;
    }
}

// While a message box, dialog or menu is open the main window gets no keys: this filter
// on the whole application catches the full-screen keys (Alt+Enter, F11) pressed there,
// so they are never lost. A held key's repeats are swallowed, as in the main window.
class FullScreenKeyFilter : public QObject {
public:
    explicit FullScreenKeyFilter(std::function<void(Key)> onPress) : onPress_(std::move(onPress)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        Key pressed = Key::None;
        if (key->key() == Qt::Key_F11)
            pressed = Key::F11;
        else if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                 (key->modifiers() & Qt::AltModifier))
            pressed = Key::FullScreen;
        if (pressed == Key::None)
            return QObject::eventFilter(watched, event);
        if (!key->isAutoRepeat())
            onPress_(pressed);
        return true;
    }

private:
    std::function<void(Key)> onPress_;
};

// The engine's icon: from the icon theme where the package installed it, else the
// drawn sizes beside an installed (PREFIX/share/icons) or built (dist/icons) program.
constexpr char kEngineIconName[] = "org.varnel.Varnel";

QIcon engineIcon()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path dir = ec ? std::filesystem::path(".") : exe.parent_path();
    QIcon files;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const std::string sized = std::to_string(size) + "x" + std::to_string(size);
        for (const std::filesystem::path& file :
             {dir / ".." / "share" / "icons" / "hicolor" / sized / "apps" / (std::string(kEngineIconName) + ".png"),
              dir / "dist" / "icons" / (sized + ".png")}) {
            if (std::filesystem::is_regular_file(file, ec)) {
                files.addFile(QString::fromStdString(file.string()), QSize(size, size));
                break;
            }
        }
    }
    return QIcon::fromTheme(QLatin1String(kEngineIconName), files);
}

QApplication* ensureApplication(int& argc, char** argv, std::unique_ptr<QApplication>& owned)
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return existing;
    keepBusLibraryFromLaunchingASessionBus();
    owned = std::make_unique<QApplication>(argc, argv);
    return owned.get();
}

}  // namespace

class DesktopPlatform::Impl : public DesktopHost {
public:
    Impl(int& argc, char** argv)
    {
        ensureApplication(argc, argv, ownedApp);
        // Every question the engine asks is Japanese; so are the buttons under it.
        installQtTranslations();
        // The engine decides when the program ends (after the close question),
        // not the last window to close: a message box shown before the main
        // window must not end the loop.
        QApplication::setQuitOnLastWindowClosed(false);
        // Taskbars and window switchers show it instead of a generic picture.
        QApplication::setWindowIcon(engineIcon());
        clock.start();
        window = std::make_unique<MainWindow>(*this);

        idleTimer = std::make_unique<QTimer>();
        idleTimer->setInterval(0);
        QObject::connect(idleTimer.get(), &QTimer::timeout, idleTimer.get(), [this] { idlePass(); });

        tickTimer = std::make_unique<QTimer>();
        tickTimer->setTimerType(Qt::PreciseTimer);
        tickTimer->setInterval(kTickMilliseconds);
        QObject::connect(tickTimer.get(), &QTimer::timeout, tickTimer.get(), [this] { tick(); });

        // Its notifier needs the application made above.
        endingSignals = std::make_unique<TerminationSignals>([this] {
            windowClosed();
            window->hide();
        });
        // Game controllers, their input through the same guarded dispatch as the window's.
        gamepads = std::make_unique<GamepadSource>();
        gamepads->setDispatch([this](const std::function<void(PlatformClient&)>& call) { dispatch(call); });
    }

    ~Impl() override
    {
        endingSignals.reset();
        gamepads.reset();
        movies.reset();
        idleTimer.reset();
        tickTimer.reset();
        window.reset();
    }

    // DesktopHost
    void dispatch(const std::function<void(PlatformClient&)>& call) override
    {
        if (!client || closed)
            return;
        guarded([&] { call(*client); });
    }

    bool closeQuery() override
    {
        if (!client)
            return true;
        FlagScope scope(inCloseQuery);
        // A close question that fails lets the window close: the player must
        // always be able to leave.
        bool allow = true;
        guarded([&] { allow = client->onCloseQuery(); });
        return allow;
    }

    void windowClosed() override
    {
        if (closed)
            return;
        closed = true;
        idleTimer->stop();
        tickTimer->stop();
        if (client)
            guarded([&] { client->onClosed(); });
        if (running)
            QCoreApplication::exit(0);
    }

    void activationChanged(bool active) override
    {
        dispatch([active](PlatformClient& c) { c.onActivate(active); });
    }

    // Runs an engine call; an exception that escapes it is shown to the player
    // and the loop goes on (Qt must never be unwound by one).
    template <typename F>
    void guarded(F&& f)
    {
        try {
            f();
        } catch (const std::exception& e) {
            showError(e.what());
        } catch (...) {
            showError("Unknown error.");
        }
    }

    void showError(const std::string& text)
    {
        // Like every message box of the engine, it leaves its line on stderr too.
        std::fprintf(stderr, "message: Error!: %s\n", text.c_str());
        std::fflush(stderr);
        ModalScope modal(*this);
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error!"), QString::fromStdString(text), QMessageBox::Ok,
                        window.get());
        box.exec();
    }

    // While a message box, dialog or menu runs its own loop the idle pass
    // stays away: the engine is still inside the call that opened it.
    // The full-screen keys pressed meanwhile go to the engine once the last one has
    // closed, from the top of the event loop, in the order they came.
    class ModalScope {
    public:
        explicit ModalScope(Impl& d) : d_(d)
        {
            if (d_.modalDepth++ == 0) {
                d_.idleTimer->stop();
                qApp->installEventFilter(&d_.fullScreenKeys);
            }
        }
        ~ModalScope()
        {
            if (--d_.modalDepth != 0)
                return;
            qApp->removeEventFilter(&d_.fullScreenKeys);
            if (d_.running && !d_.closed)
                d_.idleTimer->start();
            if (!d_.pendingFullScreenKeys.empty()) {
                QTimer::singleShot(0, d_.window.get(), [&d = d_] { d.deliverPendingFullScreenKeys(); });
            }
        }
        ModalScope(const ModalScope&) = delete;
        ModalScope& operator=(const ModalScope&) = delete;

    private:
        Impl& d_;
    };

    void deliverPendingFullScreenKeys()
    {
        // A dialog opened again before this ran keeps them until it closes.
        if (modalDepth > 0)
            return;
        const std::vector<Key> keys = std::move(pendingFullScreenKeys);
        pendingFullScreenKeys.clear();
        for (Key key : keys)
            dispatch([key](PlatformClient& c) { c.onKeyDown(key, false); });
    }

    void idlePass()
    {
        // The idle pass belongs to the top of the event loop only. Pending
        // events run from inside an engine call (pumpEvents) deliver input and
        // ticks, but never start another pass in the middle of one.
        if (!client || closed || inIdle || pumpDepth > 0 || modalDepth > 0)
            return;
        FlagScope scope(inIdle);
        guarded([&] { client->onIdle(); });
    }

    void tick()
    {
        if (!client || closed || inTick)
            return;
        FlagScope scope(inTick);
        guarded([&] { client->onTimer(); });
    }

    void showWindow()
    {
        if (fullScreen)
            window->showFullScreen();
        else
            window->showNormal();
    }

    std::unique_ptr<QApplication> ownedApp;
    QElapsedTimer clock;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QTimer> idleTimer;
    std::unique_ptr<QTimer> tickTimer;
    std::unique_ptr<GamepadSource> gamepads;
    PlatformClient* client = nullptr;
    bool running = false;
    bool closed = false;
    bool fullScreen = false;
    bool inIdle = false;
    bool inTick = false;
    bool inCloseQuery = false;
    int pumpDepth = 0;
    int modalDepth = 0;
    std::vector<Key> pendingFullScreenKeys;
    FullScreenKeyFilter fullScreenKeys{[this](Key key) { pendingFullScreenKeys.push_back(key); }};
    // The system's default sound output, opened when the game first makes a sound.
    DeferredSoundDevice sound{[]() -> std::unique_ptr<SoundDevice> { return OpenAlDevice::openDefault(); }};
    // Made on first use; it starts a movie's player process only when the movie
    // opens. Its pictures are presented like every game frame, so they scale with
    // the window.
    std::unique_ptr<ModuleMoviePlayer> movies;
    std::string movieModulePath = defaultMovieModulePath();
    // Made on the engine's first question about speech, so a player who never turns
    // self-voicing on starts no thread and no speech service.
    std::function<std::unique_ptr<SpeechBackend>()> makeSpeechBackend = makeSpeechDispatcherBackend;
    SpeechChannelLimits speechLimits;
    std::unique_ptr<SpeechChannel> speech;
    AnimatedPointer pointer;
    int cursorShape = 0;
    // Logging out or Ctrl+C ends the game as closing its window does, minus the question.
    std::unique_ptr<TerminationSignals> endingSignals;
};

DesktopPlatform::DesktopPlatform(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {}

DesktopPlatform::~DesktopPlatform() = default;

void DesktopPlatform::setCaption(const std::string& utf8)
{
    impl_->window->setWindowTitle(QString::fromStdString(utf8));
}

void DesktopPlatform::moveWindow(int left, int top)
{
    impl_->window->move(left, top);
}

void DesktopPlatform::screenSize(int& width, int& height)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    width = screen ? screen->size().width() : 0;
    height = screen ? screen->size().height() : 0;
}

void DesktopPlatform::windowSize(int& width, int& height)
{
    const QRect frame = impl_->window->frameGeometry();
    width = frame.width();
    height = frame.height();
}

void DesktopPlatform::setFullScreen(bool on)
{
    Impl& d = *impl_;
    d.fullScreen = on;
    d.window->setFullScreenLayout(on);
    if (d.window->isVisible())
        d.showWindow();
}

bool DesktopPlatform::isActiveWindow()
{
    const QWidget* active = QApplication::activeWindow();
    if (!active)
        return false;
    if (active == impl_->window.get())
        return true;
    // Dialogs and menus of ours are parented to the main window.
    const QWidget* parent = active->parentWidget();
    return parent && parent->window() == impl_->window.get();
}

void DesktopPlatform::present(const Surface& surface, const Rect& rect)
{
    impl_->window->drawingArea()->present(surface, rect);
}

bool DesktopPlatform::presentCrossFade(const Surface& a, const Surface& b, int weight)
{
    return impl_->window->drawingArea()->presentCrossFade(a, b, weight);
}

bool DesktopPlatform::readScreen(Surface& out)
{
    // The back image holds 32-bit pixels 0xFFRRGGBB; surfaces hold blue, green, red.
    const QImage& image = impl_->window->drawingArea()->backImage();  // with any cross-fade still to blend
    if (image.width() <= 0 || image.height() <= 0 || image.format() != QImage::Format_RGB32) return false;
    out.resize(image.width(), image.height());
    for (int y = 0; y < out.height; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uint8_t* dst = out.row(y);
        for (int x = 0; x < out.width; ++x) {
            dst[3 * x] = static_cast<uint8_t>(qBlue(src[x]));
            dst[3 * x + 1] = static_cast<uint8_t>(qGreen(src[x]));
            dst[3 * x + 2] = static_cast<uint8_t>(qRed(src[x]));
        }
    }
    return true;
}

uint32_t DesktopPlatform::tickCount()
{
    // Wraps like a 32-bit millisecond counter after 49 days.
    return static_cast<uint32_t>(impl_->clock.elapsed());
}

void DesktopPlatform::sleep(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    // A repaint held back for the display's pace falls due during the sleep:
    // paint it then, so the last picture of an animation reaches the screen on
    // time even when the engine does not return to the event loop for a while.
    DrawingArea* area = impl_->window->drawingArea();
    const int due = area->heldRepaintDueIn();
    if (due >= 0 && due < milliseconds) {
        QElapsedTimer slept;
        slept.start();
        if (due > 0)
            QThread::msleep(static_cast<unsigned long>(due));
        area->paintHeldRepaint();
        milliseconds -= static_cast<int>(slept.elapsed());
        if (milliseconds <= 0)
            return;
    }
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void DesktopPlatform::pumpEvents()
{
    Impl& d = *impl_;
    ++d.pumpDepth;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --d.pumpDepth;
}

int64_t DesktopPlatform::currentTime()
{
    return QDateTime::currentSecsSinceEpoch();
}

void DesktopPlatform::pointerPosition(int& x, int& y)
{
    const DrawingArea* area = impl_->window->drawingArea();
    const QPoint p = area->toDrawing(area->mapFromGlobal(QCursor::pos()));
    x = p.x();
    y = p.y();
}

void DesktopPlatform::setPointerPosition(int x, int y)
{
    const DrawingArea* area = impl_->window->drawingArea();
    QCursor::setPos(area->mapToGlobal(area->logicalPixelFor(x, y)));
}

void DesktopPlatform::setCursorShape(int shape)
{
    Impl& d = *impl_;
    d.cursorShape = shape;
    // The game's own animated shapes first; the rest are the system's.
    if (d.pointer.has(shape)) {
        d.pointer.show(d.window->drawingArea(), shape);
        return;
    }
    d.pointer.stop();
    d.window->drawingArea()->setCursor(cursorFor(shape));
}

int DesktopPlatform::cursorShape() const { return impl_->cursorShape; }

void DesktopPlatform::defineCursor(int shape, const AnimatedCursor& cursor) { impl_->pointer.define(shape, cursor); }

bool DesktopPlatform::folderWritable(const std::string& path)
{
    return mayWriteFolder(path);
}

bool DesktopPlatform::messageBox(const std::string& text, const std::string& caption, MessageIcon icon, bool okCancel)
{
    // The player reads the box. Warnings and errors also go to stderr, so a game
    // started from a terminal or a launcher's log keeps why it stopped; questions and
    // notices do not, so a normal session prints nothing.
    if (icon == MessageIcon::Warning || icon == MessageIcon::Stop) {
        std::fprintf(stderr, "message: %s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
    }
    QMessageBox::Icon qtIcon = QMessageBox::Information;
    switch (icon) {
    case MessageIcon::Information: qtIcon = QMessageBox::Information; break;
    case MessageIcon::Warning: qtIcon = QMessageBox::Warning; break;
    case MessageIcon::Stop: qtIcon = QMessageBox::Critical; break;
    case MessageIcon::Question: qtIcon = QMessageBox::Question; break;
    }
    Impl::ModalScope modal(*impl_);
    QMessageBox box(qtIcon, QString::fromStdString(caption), QString::fromStdString(text),
                    okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, impl_->window.get());
    box.setDefaultButton(QMessageBox::Ok);
    if (okCancel)
        box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

bool DesktopPlatform::runDialog(DialogSpec& dialog)
{
    Impl::ModalScope modal(*impl_);
    return runDialogSpec(dialog, impl_->window.get());
}

void DesktopPlatform::runSaveLoadDialog(SaveLoadDialogHandler& handler)
{
    Impl::ModalScope modal(*impl_);
    runSaveLoadDialogWidget(handler, impl_->window.get());
}

void DesktopPlatform::runNameEntryDialog(NameEntryHandler& handler)
{
    Impl::ModalScope modal(*impl_);
    runNameEntryDialogWidget(handler, impl_->window.get());
}

void DesktopPlatform::runSettingsDialog(SettingsDialogHandler& handler)
{
    Impl::ModalScope modal(*impl_);
    runSettingsDialogWidget(handler, impl_->window.get());
}

void DesktopPlatform::setMenuItem(const MenuItem& item)
{
    impl_->window->setMenuItem(item);
}

int DesktopPlatform::popupMenu(const std::vector<MenuItem>& items, int x, int y)
{
    QMenu menu(impl_->window.get());
    for (const MenuItem& item : items) {
        if (!item.visible)
            continue;
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(item.caption));
        action->setData(item.id);
        action->setEnabled(item.enabled);
        if (item.checked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    if (menu.isEmpty())
        return -1;
    const DrawingArea* area = impl_->window->drawingArea();
    const QPoint global = area->mapToGlobal(area->anchorFor(x, y));
    Impl::ModalScope modal(*impl_);
    const QAction* chosen = menu.exec(global);
    return chosen ? chosen->data().toInt() : -1;
}

SoundDevice* DesktopPlatform::soundDevice()
{
    return &impl_->sound;
}

MoviePlayer* DesktopPlatform::moviePlayer()
{
    Impl& d = *impl_;
    if (!d.movies)
        d.movies = std::make_unique<ModuleMoviePlayer>(d.movieModulePath, nullptr);
    return d.movies.get();
}

Platform::SpeechService DesktopPlatform::speechService()
{
    Impl& d = *impl_;
    if (!d.speech) d.speech = std::make_unique<SpeechChannel>(d.makeSpeechBackend, d.speechLimits);
    return d.speech->service();
}

void DesktopPlatform::speak(const std::string& utf8, bool interrupt)
{
    Impl& d = *impl_;
    if (d.speech) d.speech->speak(utf8, interrupt);
}

void DesktopPlatform::setClipboardText(const std::string& utf8)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(utf8));
}

void DesktopPlatform::setSpeechBackend(std::function<std::unique_ptr<SpeechBackend>()> make, SpeechChannelLimits limits)
{
    Impl& d = *impl_;
    if (d.speech) return;
    d.makeSpeechBackend = std::move(make);
    d.speechLimits = limits;
}

void DesktopPlatform::setMovieModulePath(const std::string& path)
{
    Impl& d = *impl_;
    d.movieModulePath = path;
    if (d.movies && !d.movies->moduleLoaded())
        d.movies = std::make_unique<ModuleMoviePlayer>(path, nullptr);
}

int DesktopPlatform::run(PlatformClient& client)
{
    Impl& d = *impl_;
    d.client = &client;
    if (d.closed)
        return 0;
    d.running = true;
    d.showWindow();
    d.window->activateWindow();
    d.window->drawingArea()->setFocus();
    d.idleTimer->start();
    d.tickTimer->start();
    const int code = d.closed ? 0 : QApplication::exec();
    d.running = false;
    d.idleTimer->stop();
    d.tickTimer->stop();
    return code;
}

void DesktopPlatform::requestClose()
{
    Impl& d = *impl_;
    if (d.closed)
        return;
    MainWindow* window = d.window.get();
    if (d.inCloseQuery) {
        // Asked from inside the close question itself (an engine that answers
        // by closing): Qt ignores a close while one is being decided, so it
        // is asked again once this one is over.
        QMetaObject::invokeMethod(window, [window] { window->close(); }, Qt::QueuedConnection);
        return;
    }
    window->close();
}

MainWindow* DesktopPlatform::mainWindow() const
{
    return impl_->window.get();
}

int DesktopPlatform::timerInterval() const
{
    return impl_->tickTimer->interval();
}

std::unique_ptr<Platform> makeDesktopPlatform(int& argc, char** argv)
{
    return std::make_unique<DesktopPlatform>(argc, argv);
}

void setDesktopIdentity(const std::string& appId)
{
    // The X11 instance name is read from RESOURCE_NAME when the application starts;
    // the class is the application name. With both set to the app id, a dock that
    // matches either against StartupWMClass finds the game's entry, not the engine's.
    ::setenv("RESOURCE_NAME", appId.c_str(), 0);
    const QString id = QString::fromStdString(appId);
    QCoreApplication::setApplicationName(id);
    QGuiApplication::setDesktopFileName(id);
}

}  // namespace varnel
