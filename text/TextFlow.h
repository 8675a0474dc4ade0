#pragma once
// The text flow as the line interpreter sees it: what text, speaker-name, page-control
// and empty lines do.

namespace varnel {

class Engine;

enum class TextLineResult {
    Finished,  // the whole line is done
    Paused,    // typing paused or a wait was set; the next call resumes at linePos
};

// The text line in the interpreter's line buffer, from `linePos` on.
TextLineResult runTextLine(Engine& engine);
// A ">" line: the speaker name.
void nameLine(Engine& engine);
// A page-control line: '\\' new page, '~' new page keeping the voice, '+' new page
// without the icon, '=' wait on the same page (ignored while skipping).
void pageControl(Engine& engine, char kind);
// An empty line: the text moves to the next row.
void emptyLine(Engine& engine);

}  // namespace varnel
