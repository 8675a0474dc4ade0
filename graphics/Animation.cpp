/*
 * Plays the "anim" and "animq" commands. PlayAnimation reads the name, place and interrupt
 * expression, finds the entry in the two animation archives and hands its bytes and parsed table
 * to a Player. Player::run paints onto its own 800 x 600 copy of FrameSurface, starts the sound,
 * marks the engine busy with menus locked, then walks the frame records against the tick clock.
 * When it falls behind it skips records, and it puts back every flag it changed once playback
 * ends. The enlarged kind keeps a half-size frame in half_, doubles it with EnlargeFrame and times
 * frames with EnlargedFrameDue.
 */
#include "graphics/Animation.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/Audio.h"
#include "audio/ByteSource.h"
#include "data/Saturating.h"
#include "engine/Engine.h"
#include "engine/SoundLink.h"
#include "graphics/AnimationEntry.h"
#include "graphics/Canvas.h"
#include "graphics/Effects.h"
#include "graphics/JpegPicture.h"
#include "common/Trace.h"
#include "script/Expression.h"
#include "script/Script.h"
#include "script/ScriptText.h"
#include "script/SystemIntegers.h"
#include "text/MessageWindow.h"

namespace varnel {

namespace {

// Tracks of this many bytes or more are streamed as music from a copy of their bytes; shorter ones
// go whole to the animation sound player.
constexpr uint32_t kStreamedSoundSize = 4000000;

// Halves all four bytes at once: the shift drops each byte's low bit and the mask clears the bit
// that slid in from the byte above, so each byte's sum is at most 0xFE and never carries into its
// neighbour. Example: bytes 0xFF and 0x01 give 0x7F + 0x00 = 0x7F.
uint32_t average(uint32_t a, uint32_t b) { return ((a >> 1) & 0x7F7F7F7Fu) + ((b >> 1) & 0x7F7F7F7Fu); }

// The decimal integer at the start of `text` after blanks; 0 when there is none.
int32_t decimalAt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t v = 0;
    // Digits saturate at INT32_MAX, so a long run of digits cannot overflow and negating stays in
    // range. Example: " -12,3" gives -12, and a sign with no digits gives 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = std::min<int64_t>(v * 10 + (text[i] - '0'), INT32_MAX);
    return static_cast<int32_t>(negative ? -v : v);
}

// Clamps into kPositionRange and traces any change, naming the argument by `what`.
int32_t clampedPosition(int32_t value, const char* what)
{
    const int32_t kept = kPositionRange.clamp(value);
    if (kept != value) traceHere(std::string(what) + " " + std::to_string(value) + " clamped to " + std::to_string(kept));
    return kept;
}

// Runs one playback; everything it sets up is put back by its destructor.
class Player {
public:
    Player(Engine& engine, std::string name, std::vector<uint8_t> bytes, AnimationEntry entry, bool enlarged, int x,
           int y, bool interruptible)
        : e_(engine), s_(engine.state), name_(std::move(name)), bytes_(std::move(bytes)), entry_(std::move(entry)),
          enlarged_(enlarged), x_(x), y_(y), interruptible_(interruptible)
    {
    }

    void run();

private:
    bool decode(std::span<const uint8_t> data, size_t p, Surface& out);
    void drawPicture(const Surface& picture, int dx, int dy);
    void damaged(const std::string& what);

    Engine& e_;
    EngineState& s_;
    std::string name_;
    std::vector<uint8_t> bytes_;
    AnimationEntry entry_;
    bool enlarged_;
    int x_, y_;
    bool interruptible_;
    // Set by the first damage; it ends the frame loop and silences every later report.
    bool broken_ = false;
    // The picture being shown: the frame surface at the start, then each drawn frame; presentRect
    // shows parts of it.
    Surface screen_{800, 600};
    Surface picture_;
    // Enlarged kind only. half_ is the w x h half frame and is kept across frames, so a partial
    // frame patches what earlier frames left. full_ is its 2w x 2h doubling. Pixels are packed
    // with the first byte lowest and a zero top byte.
    std::vector<uint32_t> half_, full_;
};

void Player::damaged(const std::string& what)
{
    // Only the first problem of a playback is printed.
    if (broken_) return;
    broken_ = true;
    std::fprintf(stderr, "varnel: animation \"%s\": %s\n", name_.c_str(), what.c_str());
}

bool Player::decode(std::span<const uint8_t> data, size_t p, Surface& out)
{
    // p only names the record in the message; a failure also stops the loop through broken_.
    const DecodeStatus status = DecodeJpegPicture(data, out);
    if (!status) damaged("frame " + std::to_string(p) + " does not decode: " + status.error);
    return status.ok();
}

// Normal kind: the picture at (dx, dy) of the screen. Enlarged kind: into the half
// frame at (dx, dy), then the doubled frame at the animation's place.
void Player::drawPicture(const Surface& picture, int dx, int dy)
{
    // The normal kind shows only the picture's own rectangle.
    if (!enlarged_) {
        DrawSurface(screen_, picture, x_ + dx, y_ + dy);
        presentRect(e_, screen_, x_ + dx, y_ + dy, picture.width, picture.height);
        return;
    }
    const int w = static_cast<int>(entry_.width);
    const int h = static_cast<int>(entry_.height);
    // Pixels that fall outside the w x h half frame are dropped, so a partial frame's x and y may
    // reach past its edges.
    for (int r = 0; r < picture.height; ++r) {
        const int ty = dy + r;
        if (ty < 0 || ty >= h) continue;
        const uint8_t* src = picture.row(r);
        for (int c = 0; c < picture.width; ++c) {
            const int tx = dx + c;
            if (tx < 0 || tx >= w) continue;
            const uint8_t* px = src + 3 * c;
            half_[static_cast<size_t>(ty) * static_cast<size_t>(w) + static_cast<size_t>(tx)] =
                static_cast<uint32_t>(px[0]) | (static_cast<uint32_t>(px[1]) << 8) | (static_cast<uint32_t>(px[2]) << 16);
        }
    }
    // The whole half frame is enlarged after every drawn picture, not only the part that changed.
    EnlargeFrame(half_.data(), w, h, full_.data());
    const int fw = 2 * w;
    const int fh = 2 * h;
    // The doubled frame is clipped to the 800 x 600 screen as it is unpacked back into three-byte
    // pixels.
    for (int r = 0; r < fh; ++r) {
        const int ty = y_ + r;
        if (ty < 0 || ty >= 600) continue;
        uint8_t* row = screen_.row(ty);
        const uint32_t* src = full_.data() + static_cast<size_t>(r) * static_cast<size_t>(fw);
        for (int c = 0; c < fw; ++c) {
            const int tx = x_ + c;
            if (tx < 0 || tx >= 800) continue;
            uint8_t* px = row + 3 * tx;
            px[0] = static_cast<uint8_t>(src[c]);
            px[1] = static_cast<uint8_t>(src[c] >> 8);
            px[2] = static_cast<uint8_t>(src[c] >> 16);
        }
    }
    presentRect(e_, screen_, x_, y_, fw, fh);
}

void Player::run()
{
    EngineState& s = s_;
    Platform& platform = e_.platform;
    const std::span<const uint8_t> bytes(bytes_);
    const size_t count = entry_.frames.size();
    if (enlarged_) {
        // Half frames beyond the screen's size are refused rather than allocated.
        if (entry_.width == 0 || entry_.height == 0 || entry_.width > 400 || entry_.height > 300) {
            damaged("half-frame size " + std::to_string(entry_.width) + " x " + std::to_string(entry_.height) +
                    " is not within 400 x 300");
            return;
        }
        // Both buffers start at zero and are sized once here; 400 x 300 at most keeps the doubled
        // frame within the screen.
        half_.assign(static_cast<size_t>(entry_.width) * entry_.height, 0);
        full_.assign(static_cast<size_t>(entry_.width) * entry_.height * 4, 0);
    }
    // The current frame surface is the backdrop the frames are drawn over.
    if (!s.surfaces.FrameSurface.empty()) DrawSurface(screen_, s.surfaces.FrameSurface, 0, 0);

    // Sound.
    AudioContext ctx = audioContext(e_);
    bool soundStreamed = false;
    bool soundWhole = false;
    if (entry_.soundSize != 0) {
        // ParseAnimationEntry has already checked that this span lies inside the entry.
        const auto sound = bytes.subspan(entry_.soundOffset, entry_.soundSize);
        if (entry_.soundSize >= kStreamedSoundSize) {
            soundStreamed = startMusicStream(s.audio, ctx, std::make_unique<MemoryByteSource>(
                                                               std::vector<uint8_t>(sound.begin(), sound.end())));
        } else {
            playAnimationSound(s.audio, ctx, sound);
            soundWhole = true;
        }
    }

    // The three flags are saved so that whatever values they had come back after the loop. Menus
    // are refreshed once after the lock is set and again after it is restored.
    const bool lock = s.menuLock, modal = s.modalBusy, effect = s.effectBusy;
    s.menuLock = true;
    e_.refreshMenus();
    s.modalBusy = true;
    s.effectBusy = true;
    // An interrupt requested before playback must not end it.
    s.interruptRequest = 0;
    s.animation.playing = true;
    s.animation.frame = 0;
    s.animation.interrupted = false;
    if (enlarged_) {
        // For the enlarged kind the frame surface turns white; its doubled frames are drawn only
        // onto screen_, never into the frame surface.
        s.settings.animQuality = 1;
        if (!s.surfaces.FrameSurface.empty())
            FillRect(s.surfaces.FrameSurface, Rect{0, 0, 800, 600}, packColour(255, 255, 255));
    }

    // An entry may ask for frames days apart; a frame waits a minute at most.
    const int64_t interval =
        clampedEffectTime(std::max<uint32_t>(1, entry_.interval), kLongestEffectWait, "animation interval");
    // All timing counts from this tick. The elapsed time is taken as a 32-bit difference, so a
    // wrap of the tick counter still gives the right value.
    const uint32_t start = platform.tickCount();
    size_t p = 0;
    int64_t skipped = 0;
    while (p < count && !broken_) {
        s.animation.frame = static_cast<int>(p);
        const AnimationFrame& f = entry_.frames[p];
        // Key frames always draw. A partial frame draws at its own x and y only when no records
        // were skipped just before it. Any other type, or a catch-up record with nothing skipped,
        // draws nothing.
        if (f.type == 0 || (f.type == 1 && skipped == 0)) {
            if (decode(FrameData(bytes, f), p, picture_))
                drawPicture(picture_, f.type == 1 ? f.x : 0, f.type == 1 ? f.y : 0);
        } else if (f.type == 2 && skipped > 0) {
            // The key frames skipped since the last partial frame, newest first, one
            // after another in this record's data.
            uint64_t cursor = f.offset;
            // Walks back over at most `skipped` records, stopping at a partial frame and passing
            // over anything that is not a key frame. Each key frame's size says how much of this
            // record's data it takes. Example: with records 3 and 4 skipped, catch-up record 5
            // decodes frame 4 and then frame 3 from its offset.
            for (int64_t c = static_cast<int64_t>(p) - 1; c >= static_cast<int64_t>(p) - skipped && c >= 0 && !broken_;
                 --c) {
                const AnimationFrame& k = entry_.frames[static_cast<size_t>(c)];
                if (k.type == 1) break;
                if (k.type != 0) continue;
                // Catch-up data is not bounded by the frame table check, so it is checked here,
                // frame by frame.
                if (cursor + k.size > bytes.size()) {
                    damaged("catch-up record " + std::to_string(p) + " runs past the entry");
                    break;
                }
                if (decode(bytes.subspan(cursor, k.size), p, picture_)) drawPicture(picture_, 0, 0);
                cursor += k.size;
            }
        }
        platform.pumpEvents();
        // Normal kind: frame 10 at interval 40 is due at 400 ms. The enlarged kind uses the
        // smaller of the stored and the clamped interval.
        const int64_t due = enlarged_ ? EnlargedFrameDue(static_cast<int64_t>(p), std::min<uint32_t>(entry_.interval, static_cast<uint32_t>(interval)))
                                      : static_cast<int64_t>(p) * interval;
        // How far past frame p's due time the clock is; negative when early.
        const int64_t late = static_cast<int64_t>(static_cast<uint32_t>(platform.tickCount() - start)) - due;
        // More than one interval late: the whole intervals of lateness become skipped records, and
        // the wait lands on the next interval boundary. Example: interval 100 and late 250 give
        // skipped 2, a 50 ms wait and p advanced by 3.
        if (late > interval) {
            skipped = late / interval;
            const int64_t rest = interval - late % interval;
            if (rest != 0) sleepListening(e_, rest);
            p += static_cast<size_t>(skipped) + 1;
        } else {
            // On time or early, wait until the next frame is due. Example: 20 ms early at interval
            // 100 waits 120 ms.
            if (late != interval) sleepListening(e_, interval - late);
            p += 1;
            skipped = 0;
        }
        // Closing the window ends any playback; a click only one the script lets it end.
        if (closeAsked(e_)) break;
        // A click ends playback only when the script's expression was non-zero; the interruption
        // is recorded both in the system integer and in the animation state.
        if (s.interruptRequest != 0 && interruptible_) {
            s.vars.S[kSAnimationInterrupted] = 1;
            s.animation.interrupted = true;
            break;
        }
    }

    // The last record, whatever its type, at the animation's place.
    if (count > 0) {
        const AnimationFrame& last = entry_.frames[count - 1];
        // broken_ is cleared so that decode can still report a bad last record; the earlier damage
        // is then folded back in.
        const bool wasBroken = broken_;
        broken_ = false;
        // Only the normal kind leaves its last picture in the frame surface and on screen; the
        // enlarged kind decodes it but draws nothing.
        if (decode(FrameData(bytes, last), count - 1, picture_) && !enlarged_) {
            DrawSurface(s.surfaces.FrameSurface, picture_, x_, y_);
            drawPicture(picture_, 0, 0);
        }
        broken_ = broken_ || wasBroken;
    }

    // The sound stops before the flags are put back in the reverse order of setting.
    if (soundWhole) stopAnimationSound(s.audio);
    if (soundStreamed) stopMusic(s.audio);
    s.effectBusy = effect;
    s.modalBusy = modal;
    s.menuLock = lock;
    e_.refreshMenus();
    s.animation.playing = false;
    // Only an interrupt request of 1 is consumed; other values are left in place.
    if (s.interruptRequest == 1) s.interruptRequest = 0;
    askQuitAfterClose(e_);
}

}  // namespace

// Source row r lands on full row 2r, with source pixels on even columns and neighbour averages on
// odd ones; the odd rows then average the rows above and below. Example, w = 3: columns 0 to 5
// become P0, avg01, P1, avg12, avg12, avg12.
void EnlargeFrame(const uint32_t* half, int w, int h, uint32_t* full)
{
    if (w <= 0 || h <= 0) return;
    const size_t fw = static_cast<size_t>(2 * w);
    for (int r = 0; r < h; ++r) {
        const uint32_t* P = half + static_cast<size_t>(r) * static_cast<size_t>(w);
        uint32_t* F = full + static_cast<size_t>(2 * r) * fw;
        for (int i = 0; i + 1 < w; ++i) {
            F[2 * i] = P[i];
            F[2 * i + 1] = average(P[i], P[i + 1]);
            // Column 2i + 2 is written again by the next step with the same pixel; the last step's
            // write is replaced by the tail below.
            F[2 * i + 2] = P[i + 1];
        }
        // The last two columns repeat the average of the last two source pixels (a
        // one-pixel-wide frame has no average and repeats its pixel).
        const uint32_t tail = w >= 2 ? F[fw - 3] : P[0];
        F[fw - 2] = tail;
        F[fw - 1] = tail;
    }
    // This runs before the last two rows are copied, so row 2h - 3 still averages the last two
    // source rows.
    for (int i = 0; i + 1 < h; ++i) {
        const uint32_t* a = full + static_cast<size_t>(2 * i) * fw;
        const uint32_t* b = full + static_cast<size_t>(2 * i + 2) * fw;
        uint32_t* o = full + static_cast<size_t>(2 * i + 1) * fw;
        for (size_t k = 0; k < fw; ++k) o[k] = average(a[k], b[k]);
    }
    const auto copyRow = [&](int to, int from) {
        std::copy_n(full + static_cast<size_t>(from) * fw, fw, full + static_cast<size_t>(to) * fw);
    };
    // The last two rows repeat the pair above them, so source row h - 1 shows only through the
    // averaged row. Example, h = 3: rows 4 and 5 copy rows 2 and 3. A one-row frame just doubles
    // its row.
    if (h >= 2) {
        copyRow(2 * h - 2, 2 * h - 4);
        copyRow(2 * h - 1, 2 * h - 3);
    } else {
        copyRow(1, 0);
    }
}

// Example: frame 3 at 33 ms is due at 3 * 33333 / 1000 = 99 ms, truncated. Any other interval
// gives exactly p times its milliseconds.
int64_t EnlargedFrameDue(int64_t p, uint32_t interval)
{
    int64_t micro = static_cast<int64_t>(interval) * 1000;
    if (interval == 33) micro = 33333;
    if (interval == 15) micro = 66666;
    return p * micro / 1000;
}

void PlayAnimation(Engine& e, std::string_view argument, bool enlarged)
{
    EngineState& s = e.state;
    // The name is the text before the first comma, with trailing blanks and CRs removed; x, y and
    // the expression follow in the next fields.
    const size_t comma = argument.find(',');
    std::string name(argument.substr(0, comma));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.pop_back();
    std::string_view rest = afterComma(argument);
    // The place is kept where a frame's offset and size added to it stay in 32 bits.
    const int32_t x = clampedPosition(decimalAt(rest), enlarged ? "animq x" : "anim x");
    rest = afterComma(rest);
    const int32_t y = clampedPosition(decimalAt(rest), enlarged ? "animq y" : "anim y");
    rest = afterComma(rest);
    ExprContext ctx = expressionContext(e);
    // A non-zero value lets a click interrupt the playback.
    const int32_t expr = evaluate(ctx, rest);
    // An expression error ends the command before any archive is searched.
    if (!finishExpression(e, ctx)) return;

    // The name is looked up in both animation archives.
    const auto where = s.archives.find({ArchiveId::Anim1, ArchiveId::Anim2}, name);
    if (!where) {
        scriptTrace(e, std::string(enlarged ? "animq" : "anim") + ": '" + name + "' not found");
        return;
    }
    auto bytes = s.archives.read(*where);
    if (!bytes) {
        std::fprintf(stderr, "varnel: animation \"%s\": the archive cannot be read\n", name.c_str());
        return;
    }
    std::string problem;
    auto entry = ParseAnimationEntry(*bytes, problem);
    if (!entry) {
        std::fprintf(stderr, "varnel: animation \"%s\": %s\n", name.c_str(), problem.c_str());
        return;
    }
    // The bytes and the parsed table move into the player, which owns them for the playback.
    Player player(e, name, std::move(*bytes), std::move(*entry), enlarged, x, y, expr != 0);
    player.run();
}

}  // namespace varnel
