// Visibility of the exported API. Both shared libraries are built with hidden visibility;
// only what is marked here is seen by the application (and by the other library).
#ifndef QX_EXPORT_H
#define QX_EXPORT_H

#define QX_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define QX_EXTERN_C extern "C"
#else
#define QX_EXTERN_C
#endif

// An exported function with C linkage.
#define QX_C_API QX_EXTERN_C QX_API

#endif
