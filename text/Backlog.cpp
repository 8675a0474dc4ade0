#include "text/Backlog.h"

namespace varnel {

// The backlog, its page snapshots and the log view come with their own work; until
// then what the text flow shows is not recorded anywhere.

void backlogAppendChar(Engine&, std::string_view) {}
void backlogEndLine(Engine&) {}
void backlogAppendName(Engine&, std::string_view) {}
void backlogAppendVoice(Engine&, std::string_view) {}
void backlogRecordPage(Engine&, bool) {}

}  // namespace varnel
