#pragma once
// Text read aloud (self-voicing) and the text the copy key puts on the clipboard.

#include <cstddef>
#include <deque>
#include <string>

namespace varnel {

// How many utterances the state file lists, the newest last.
inline constexpr size_t kRecentUtterances = 64;

struct ReadAloudState {
    // Self-voicing is on (the stored "SELF_VOICE" setting, 1).
    bool on = false;
    // The key asked for it while the speech service was still starting: it goes on,
    // or the notice is given, when the service has answered.
    bool waitingForService = false;
    // The "no speech service" notice was given; it is given once a run.
    bool noticeGiven = false;
    int noServiceNotices = 0;
    // The service went away while self-voicing was on; it was traced once.
    bool lossTraced = false;

    // The text typed since the current line or its last click wait, Shift-JIS.
    std::string typed;
    // The speaker named for the next line read out, Shift-JIS; empty when none.
    std::string speaker;
    // The text of the current page as the player reads it (speaker, then its lines),
    // Shift-JIS: what the copy key puts on the clipboard.
    std::string pageText;
    // Nothing has been read out since the page began or the player clicked on: the next
    // line stops what is still being spoken; the lines after it queue behind.
    bool pageFresh = true;

    // What was handed to the speech service, UTF-8, oldest first.
    std::deque<std::string> recent;
    // The text last put on the clipboard, UTF-8.
    std::string copied;
};

}  // namespace varnel
