#pragma once
/*
 * The C interface of the node's client libraries EDA.DLL, FIXTOOLS.DLL and
 * VDBA.DLL: libraries that carry these file names exactly. On Linux they are
 * ELF shared objects exporting the functions below by name; on Windows they
 * are DLLs whose EDA.DLL and FIXTOOLS.DLL functions are bound by ordinal
 * (the access layer holds the table) and use __stdcall. Plain C, so that a
 * library written in any language can implement it; the access layer binds
 * the functions with the pointer types, the simulated node implements them.
 *
 * All strings are NUL-terminated 8-bit text. Every EDA.DLL operation returns a
 * 16-bit status, 0 for success.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The calling convention of the functions below (WINAPI on Windows, so that
 * a 32-bit build binds the same libraries). */
#ifdef _WIN32
#define FIX_CALL __stdcall
#else
#define FIX_CALL
#endif

/* clang-format off */
/* File names the detection probes, in probing order. */
#define FIX_LIBRARY_COUNT 8
#define FIX_LIBRARY_NAMES                                                      \
    { "TASKREG.DLL", "OSXLIB.DLL", "NOHLIB.DLL", "NLSAPI.DLL",                 \
      "FCATABLE.DLL", "EDA.DLL", "FIXTOOLS.DLL", "VDBA.DLL" }
#define FIX_EDA_LIBRARY "EDA.DLL"
#define FIX_TOOLS_LIBRARY "FIXTOOLS.DLL"
#define FIX_VDBA_LIBRARY "VDBA.DLL"

/* Present in VDBA.DLL on an iFIX node, absent on FIX32. Looked up, never called. */
#define FIX_IFIX_MARKER_SYMBOL "eda_alm_get_user_que_item"

/* The queue held no item. */
#define FIX_STATUS_QUEUE_EMPTY 6510

/* The node holds no tag of that name. */
#define FIX_STATUS_TAG_NOT_FOUND 1102

/* Value passed as the flags of a field write. */
#define FIX_WRITE_FLAGS 65535u

/* ---- EDA.DLL ---------------------------------------------------------- */

int16_t FIX_CALL EdaReadField(const char *node, const char *tag, const char *field, int32_t *value);
int16_t FIX_CALL EdaWriteField(const char *node, const char *tag, const char *field,
                               int32_t value, uint16_t flags);
/* Gives the next tag name of a block type. position is 0 at first; the library
 * moves it on. A list ends with status 0 and delivered 0, or a non-zero status. */
int16_t FIX_CALL EdaListTags(const char *node, char name[32], int32_t reserved,
                             int16_t blockType, int16_t *position, int16_t wanted,
                             int16_t *delivered);
/* Takes the next item of a numbered queue (64, 96) as one 194-byte record. */
int16_t FIX_CALL EdaTakeQueueItem(int16_t queueNumber, unsigned char record[194]);
/* Takes the next item of a named queue into fifteen areas of one block. */
int16_t FIX_CALL EdaTakeNamedQueueItem(const char *queueName, int32_t reserved,
                                       void *a1, void *a2, void *a3, void *a4, void *a5,
                                       void *a6, void *a7, void *a8, void *a9, void *a10,
                                       void *a11, void *a12, void *a13, void *a14, void *a15);

typedef int16_t (FIX_CALL *EdaReadFieldFn)(const char *, const char *, const char *, int32_t *);
typedef int16_t (FIX_CALL *EdaWriteFieldFn)(const char *, const char *, const char *, int32_t, uint16_t);
typedef int16_t (FIX_CALL *EdaListTagsFn)(const char *, char *, int32_t, int16_t, int16_t *, int16_t,
                                          int16_t *);
typedef int16_t (FIX_CALL *EdaTakeQueueItemFn)(int16_t, unsigned char *);
typedef int16_t (FIX_CALL *EdaTakeNamedQueueItemFn)(const char *, int32_t, void *, void *, void *,
                                                    void *, void *, void *, void *, void *, void *,
                                                    void *, void *, void *, void *, void *, void *);

/* ---- FIXTOOLS.DLL ----------------------------------------------------- */

int32_t FIX_CALL FixAnnounce(uintptr_t window, int32_t ten, const char *appName);
int32_t FIX_CALL FixWithdraw(uintptr_t window, const char *appName);
void FIX_CALL FixStatusText(int32_t status, char *buffer, int32_t size);
/* version: major in the high 16 bits, minor in the low 16 bits. */
void FIX_CALL FixVersion(uint32_t *version, uint32_t *unused);

typedef int32_t (FIX_CALL *FixAnnounceFn)(uintptr_t, int32_t, const char *);
typedef int32_t (FIX_CALL *FixWithdrawFn)(uintptr_t, const char *);
typedef void (FIX_CALL *FixStatusTextFn)(int32_t, char *, int32_t);
typedef void (FIX_CALL *FixVersionFn)(uint32_t *, uint32_t *);

/* ---- The numbered-queue record (194 bytes) ---------------------------- */

#define FIX32_RECORD_SIZE 194
#define FIX32_AREA_MASK_OFFSET 0   /* 16-bit little-endian, bit j = area j */
#define FIX32_TEXT_OFFSET 2
#define FIX32_TEXT_ROOM 138
#define FIX32_TAG_OFFSET 140
#define FIX32_TAG_ROOM 31
#define FIX32_NODE_OFFSET 171
#define FIX32_NODE_ROOM 17
#define FIX32_PRIORITY_OFFSET 188  /* priority code, one byte */
#define FIX32_STATE_OFFSET 189     /* signed byte; 0 when the alarm goes */

/* ---- The named-queue block (1668 bytes, fifteen areas) ---------------- */

#define IFIX_BLOCK_SIZE 1668
#define IFIX_AREA_COUNT 15
/* Offsets of areas 1 to 15; each area reaches to the next. */
#define IFIX_AREA_OFFSETS                                                      \
    { 0, 4, 8, 12, 145, 245, 348, 352, 802, 826, 850, 1056, 1152, 1322, 1664 }

#define IFIX_KIND_OFFSET 0            /* area 1: int, item kind */
#define IFIX_PRIORITY_OFFSET 8        /* area 3: int, priority code */
#define IFIX_TEXT_OFFSET 12           /* area 4 */
#define IFIX_TEXT_ROOM 133
#define IFIX_NODE_OFFSET 145          /* area 5 */
#define IFIX_NODE_ROOM 100
#define IFIX_AREA_NAME_COUNT_OFFSET 348 /* area 7: int */
#define IFIX_AREA_NAMES_OFFSET 352    /* area 8: 15 slots of 30 bytes */
#define IFIX_AREA_NAME_SLOTS 15
#define IFIX_AREA_NAME_ROOM 30
#define IFIX_ALARM_AREA_OFFSET 850    /* area 11 */
#define IFIX_TAG_OFFSET (850 + 104)
#define IFIX_TAG_ROOM 31
#define IFIX_TAG2_OFFSET (850 + 135)
#define IFIX_TAG2_ROOM 55
#define IFIX_COMING_OFFSET (850 + 190) /* byte */
#define IFIX_USER_AREA_OFFSET 1152    /* area 13 */
#define IFIX_USER_TEXT1_OFFSET (1152 + 2)
#define IFIX_USER_TEXT1_ROOM 83
#define IFIX_USER_TEXT2_OFFSET (1152 + 85)
#define IFIX_USER_TEXT2_ROOM 85
/* clang-format on */

#ifdef __cplusplus
}
#endif

