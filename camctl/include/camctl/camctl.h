// camctl: image settings of the running camera, reached without the capture
// graph. The library binds the camera a second time, answers get, set and range
// requests for numbered properties and reaches the bridge chip's registers for
// mirror, flip and the sensor modes. Nine C functions, nothing else, are exported.
//
// Results: 0 for success and 1 for a refused or failed call, otherwise the
// HRESULT of the camera interface that answered, unless a function says
// otherwise. Every function accepts a null, closed or foreign handle and a null
// entry pointer and then fails without touching anything.
//
// Shared frame sections: the section "Global\CMSHM%03d" is the POSIX shared
// memory object named "/" + $VELMO_SHM_PREFIX (empty when unset) + the section
// name with every '\' turned into '_'; "Global\CMSHM003" is "/Global_CMSHM003".
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define CAMCTL_API __attribute__((visibility("default")))
#else
#define CAMCTL_API
#endif

// A result the caller has to look at: C++'s attribute, or the compiler's own
// form for C. Left off the calls whose result never varies.
#if defined(__cplusplus)
#define CAMCTL_CHECKED [[nodiscard]]
#elif defined(__GNUC__)
#define CAMCTL_CHECKED __attribute__((warn_unused_result))
#else
#define CAMCTL_CHECKED
#endif

// The third argument of CM_GetProperties and CM_SetProperties.
typedef struct PropertyEntry {
    int32_t Value;
    int32_t Flags;  // 1 automatic, 2 manual
} PropertyEntry;

// The third argument of GetPropertiesRange.
typedef struct PropertyRange {
    int32_t Min;
    int32_t Max;
    int32_t SteppingDelta;
    int32_t Default;
    int32_t CapsFlags;
} PropertyRange;

// The view of a shared frame section: a 36-byte header and room for a
// 1600 x 1200 frame of six bytes a pixel. camctl touches only Header[0..3].
typedef struct _FileMapping {
    uint32_t Header[9];
    uint8_t Data[1600 * 1200 * 6];
} _FileMapping;

// Opens the camera whose device display name contains one of the product
// strings of the settings store and writes the matching string as
// "RunningDevice". Returns non-zero with *handle set on success; 0 with *handle
// null on any failure (no camera, no match, no product strings, no key).
CAMCTL_CHECKED CAMCTL_API int CM_Open(void** handle);

// Releases everything the handle holds. Returns 0 for a null, closed or
// foreign handle, non-zero otherwise.
CAMCTL_CHECKED CAMCTL_API int CM_Close(void* handle);

// Non-zero for the codes this library answers: 100-113, 200-219, 300-303,
// 2500, 3000 and 3001; 0 for every other code.
CAMCTL_CHECKED CAMCTL_API int CM_GetCapabilities(unsigned long code);

// Fills the PropertyEntry at entry (code 2500: a text buffer of at least 256
// bytes receives the product string). 1 for a bad handle or entry, an unknown
// code, a call made while another get or set runs, or a failed register read.
CAMCTL_CHECKED CAMCTL_API int CM_GetProperties(void* handle, unsigned long code, void* entry);

// Sends the PropertyEntry at entry. Failures as for CM_GetProperties.
CAMCTL_CHECKED CAMCTL_API int CM_SetProperties(void* handle, unsigned long code, void* entry);

// Fills the PropertyRange at range. 1 for a bad handle or range or an unknown
// code; codes 2500, 3000 and 3001 return 0 and leave the range untouched.
CAMCTL_CHECKED CAMCTL_API int GetPropertiesRange(void* handle, unsigned long code, void* range);

// Stores the low 16 bits of address as the bridge's control register address
// used from now on and by later CM_Open calls. Always returns non-zero.
CAMCTL_API int SetASICAddr(unsigned long address);

// Attaches to the first existing shared frame section from "Global\CMSHM016"
// down to "Global\CMSHM001" that can be mapped whole (11,520,036 bytes), marks
// the view as attached and returns non-zero. Returns 0 with *view null when
// none can be, or when an argument is null.
CAMCTL_CHECKED CAMCTL_API int CM_MapOpen(void** section, _FileMapping** view);

// Marks the view as detached, unmaps it and closes the section, nulling both
// references. Always returns non-zero; references camctl did not hand out are
// left as they are.
CAMCTL_API int CM_MapClose(void** section, _FileMapping** view);

#ifdef __cplusplus
}
#endif
