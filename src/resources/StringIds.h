#pragma once

// Ids of the string table (strings.txt) that more than one source file names. An id that one file
// names is a constant of that file; when a second file needs it, it moves here, so that files
// compiled together in one unit never define it twice.

inline constexpr int IDS_TO = 10197;
inline constexpr int IDS_WELD_EDGE = 10271;
inline constexpr int IDS_WRONG_PASSWORD = 10585;
inline constexpr int IDS_DELETE_ALL_ANNOTATIONS = 10886;
inline constexpr int IDS_PRODUCT_NAME = 11004;
inline constexpr int IDS_FILE_NOT_FOUND = 11489;
