/* The CD bridge library: five functions that read CD-ROM sectors for programs that load
 * the library at run time by file name and bind its exports by name.
 *
 * Each call reads exactly one sector from the drive that a drive index names in the
 * system's drive table (index 0 = A:; only the low byte of the drive argument counts).
 * The caller owns every buffer. Calls may come from one thread at a time; the last error
 * is the only state kept between calls.
 */
#pragma once

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define QUORRA_CALL __stdcall
#else
#define QUORRA_CALL
#endif

#if defined(_WIN32)
#define QUORRA_API __declspec(dllexport)
#else
#define QUORRA_API __attribute__((visibility("default")))
#endif

/* GetCDError codes: the MS-DOS error numbers a CD-ROM extension reports. */
#define QUORRA_ERROR_NONE 0
#define QUORRA_ERROR_INVALID_DRIVE 15   /* no CD-ROM drive at that index */
#define QUORRA_ERROR_NOT_READY 21       /* no disc, or the drive is not ready */
#define QUORRA_ERROR_UNKNOWN_COMMAND 22 /* the drive refuses raw reads */
#define QUORRA_ERROR_DATA_ERROR 23      /* the sector cannot be read */
#define QUORRA_ERROR_SECTOR_NOT_FOUND 27
#define QUORRA_ERROR_GENERAL_FAILURE 31 /* time-out, bad buffer, anything else */

#ifdef __cplusplus
extern "C" {
#endif

/* One whole raw sector (2352 bytes: sync, header, subheader, data, EDC/ECC) at `lba` into
 * `buffer`; non-zero on success, 0 on failure. */
QUORRA_API int32_t QUORRA_CALL CDXARead(int32_t drive, uint32_t lba, void* buffer);
/* The 2048 bytes of user data of the sector at `lba`; non-zero on success, 0 on failure. */
QUORRA_API int32_t QUORRA_CALL CDRead(int32_t drive, uint32_t lba, void* buffer);
/* 1 when the drive index names a CD-ROM drive, else 0. */
QUORRA_API int32_t QUORRA_CALL CheckCDROMDrive(int32_t drive);
/* 1 when the drive table holds at least one CD-ROM drive, else 0. */
QUORRA_API int32_t QUORRA_CALL CheckMSCDEX(void);
/* The error code of the last operation (QUORRA_ERROR_*). */
QUORRA_API uint32_t QUORRA_CALL GetCDError(void);

#ifdef __cplusplus
} /* extern "C" */

namespace quorra {

#if defined(_WIN32)
inline constexpr const char* kLibraryFileName = "QUORRA.DLL";
#else
inline constexpr const char* kLibraryFileName = "libquorra.so";
#endif

using CDXAReadFunction = std::int32_t(QUORRA_CALL*)(std::int32_t, std::uint32_t, void*);
using CDReadFunction = std::int32_t(QUORRA_CALL*)(std::int32_t, std::uint32_t, void*);
using CheckCDROMDriveFunction = std::int32_t(QUORRA_CALL*)(std::int32_t);
using CheckMSCDEXFunction = std::int32_t(QUORRA_CALL*)();
using GetCDErrorFunction = std::uint32_t(QUORRA_CALL*)();

// A caller that binds by the decorated 32-bit Windows names looks these up under the
// names this library exports.
struct ExportName {
  const char* decorated;
  const char* exported;
};
inline constexpr ExportName kExportNames[] = {
    {"_CDXARead@12", "CDXARead"},
    {"_CDRead@12", "CDRead"},
    {"_CheckCDROMDrive@4", "CheckCDROMDrive"},
    {"_CheckMSCDEX@0", "CheckMSCDEX"},
    {"_GetCDError@0", "GetCDError"},
};

// The exported name for a decorated one; null when it is none of the five.
inline const char* exported_name(const char* decorated) {
  for (const ExportName& e : kExportNames) {
    const char* a = e.decorated;
    const char* b = decorated;
    while (*a && *a == *b) ++a, ++b;
    if (*a == *b) return e.exported;
  }
  return nullptr;
}

}  // namespace quorra
#endif
