#pragma once
// The program speaks Chinese whatever the user's locale: the toolkit's own texts (the
// buttons of message boxes, the file dialogs) come from its zh_CN translations, and
// numbers and dates in its dialogs follow the Chinese locale.

// Installs the translations once; later calls do nothing. False when the toolkit's
// Chinese translations are not installed (the dialogs then stay in English).
bool InstallChineseTranslations();

// The toolkit's idea of the system's locale (how file dialogs write sizes and dates) made
// Chinese for this process only: call before anything asks for the system locale, before
// the application object is made. The environment the programs started later inherit
// keeps the user's own locale.
void UseChineseSystemLocale();
