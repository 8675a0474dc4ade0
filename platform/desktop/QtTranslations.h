#pragma once
// Qt's own Japanese translations, so the standard buttons of message boxes and dialogs
// ("Cancel", "Yes", "No") read キャンセル, はい, いいえ under the engine's Japanese texts.

namespace varnel {

// Loads "qtbase_ja" from Qt's translations folder and installs it in the running
// application, once per process. Returns whether the translation is installed; without
// the translations package the buttons stay in English.
bool installQtTranslations();

}  // namespace varnel
