// The texts users see, exactly as the program shows them. Captions first, then texts by
// where they arise.
#pragma once

namespace psx::vidmora::text {

inline constexpr const char* kCaptionError = "ERROR";
inline constexpr const char* kCaptionErrorCode = "ERROR CODE";
inline constexpr const char* kCaptionStatus = "Status";
inline constexpr const char* kCaptionVideoInformation = "Video Infomation";

// Binding the CD bridge.
inline constexpr const char* kBridgeNotFound = "QUORRA.DLL not found.";

// Opening a movie.
inline constexpr const char* kFileSeekError = "File seek ERROR.";
inline constexpr const char* kFileReadError = "File read ERROR.";
inline constexpr const char* kNotMovie = "This file isn't PSX movie file format.";
inline constexpr const char* kFileOpenError = "File open ERROR.";

// Analysis.
inline constexpr const char* kAnalysisSeekFailed = "ファイルシークに失敗しました．";
inline constexpr const char* kAnalysisReadFailed = "リードエラーが発生しました．";
inline constexpr const char* kThreadStartFailed = "スレッドが起動出来ませんでした．";
inline constexpr const char* kDialogOpenFailed = "ダイアログのオープンに失敗しました．";
inline constexpr const char* kSearchCaption = "Now Searcing....";
inline constexpr const char* kSearchProgressFormat = "%s %3d%%";  // title, percent
inline constexpr const char* kVideoInformationFormat =
    "Total frame\t%d\nWidth\t\t%d\nHeight\t\t%d\nFrame rate\t%d Frame/sec";

// AVI output.
inline constexpr const char* kAviBadFormat = "AVIfile can't create.(BADFORMAT)";
inline constexpr const char* kAviMemory = "AVIfile can't create.(MEM)";
inline constexpr const char* kAviFileRead = "AVIfile can't create.(FILEREAD)";
inline constexpr const char* kAviFileOpen = "AVIfile can't create.(FILEOPEN)";
inline constexpr const char* kAviRegdb = "AVIfile can't create.(REGDB)";
inline constexpr const char* kCreateStreamFailed = "Can't AVIFileCreateStream.";
inline constexpr const char* kMakeCompressedFailed = "Can't AVIMakeCompressedStream.";
inline constexpr const char* kSetFormatFailed = "Can't AVIStreamSetFormat.";
// A write of the file failed (a full disk); the file is removed.
inline constexpr const char* kAviFileWrite = "AVIfile can't write.(FILEWRITE)";

// Conversion run.
inline constexpr const char* kBufferCreateFailed = "Buffer can't create.";
inline constexpr const char* kOutOfMemory = "Out of Memory.";
inline constexpr const char* kCreateThreadFailed = "Can't CreateThread.";
inline constexpr const char* kConvertDone = "Convert done.";

// Preview.
inline constexpr const char* kWaveOpenFailed = "Can't Open WAVE device.";

}  // namespace psx::vidmora::text
