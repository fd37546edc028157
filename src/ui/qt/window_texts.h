#pragma once
// The window's own texts beyond the logic's: the question before a close
// would stop a programming, the run log's file dialog, and the buttons of the
// boxes and file dialogs, which Qt itself writes in English. Windows-1252
// ("\xE4" a umlaut, "\xF6" o umlaut, "\xFC" u umlaut, "\xDF" sharp s).
#include "run/bilingual_text.h"

namespace ui_qt::texts {

using updater::BiText;

inline constexpr BiText<300> kStopProgramming{
    {"Das Ger\xE4t wird gerade programmiert. Wenn Sie jetzt beenden, wird die Programmierung an der "
     "n\xE4" "chsten sicheren Stelle abgebrochen, und das Ger\xE4t bleibt ohne fertige Software, bis es "
     "erneut programmiert wird.\r\n\r\nTrotzdem beenden?",
     "The instrument is being programmed. If you exit now, programming stops at its next safe point, and "
     "the instrument is left without finished software until it is programmed again.\r\n\r\nExit all the same?"}};
inline constexpr BiText<40> kStopCaption{{"Update beenden", "Exit the updater"}};

inline constexpr BiText<40> kYes{{"&Ja", "&Yes"}};
inline constexpr BiText<40> kNo{{"&Nein", "&No"}};
inline constexpr BiText<40> kOk{{"OK", "OK"}};

inline constexpr BiText<80> kSaveRunLogCaption{{"Protokoll des Laufs speichern", "Save run log"}};
inline constexpr BiText<120> kCannotWriteRunLog{
    {"Das Protokoll konnte nicht geschrieben werden:", "The run log could not be written:"}};

// The labels of Qt's own file dialog.
inline constexpr BiText<40> kLookIn{{"Suchen in:", "Look in:"}};
inline constexpr BiText<40> kFileName{{"Dateiname:", "File name:"}};
inline constexpr BiText<40> kFileType{{"Dateityp:", "Files of type:"}};
inline constexpr BiText<40> kFolderName{{"Ordner:", "Directory:"}};
inline constexpr BiText<40> kSave{{"&Speichern", "&Save"}};
inline constexpr BiText<40> kChoose{{"&Ausw\xE4hlen", "&Choose"}};
inline constexpr BiText<40> kCancel{{"Abbrechen", "Cancel"}};

}  // namespace ui_qt::texts
