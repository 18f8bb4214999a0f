#pragma once
// The question asked before a file read byte for byte (Latin-1) is saved with characters
// its bytes cannot hold: as UTF-8 (the file's other characters change), as GBK (where
// every new character has a GBK form; the other bytes stay), or not at all.

#include <QString>

enum class SaveEncodingAnswer { Utf8, Gbk, Cancel };

SaveEncodingAnswer AskSaveEncoding(const QString& path, bool offerGbk);
