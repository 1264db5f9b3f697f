/* An ordinary (position-independent) application that reads every variable the libraries
 * export, as it would declare them: its executable holds copies of them (copy relocations),
 * made while the libraries load. Each must read the value the library has, the one the
 * library's own symbol holds (read through dlsym on the library's handle) and the one the
 * README gives. Prints what it saw; exits non-zero on a surprise. */
#define _GNU_SOURCE

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "tsMediaApi.h"

/* Exported by the media library, declared by no header an application sees. */
extern void* gJavaVM;
extern void* gJniEnv;
extern void* g_TovraMediaEngine_jni;
extern char g_TMEAndroidmodel[];
extern char g_TMEAndroidbrand[];
/* The client library's factory table: 20 getters. */
#define ZIDAZIZ_ENTRIES 20
extern void* const g_zidAziz[ZIDAZIZ_ENTRIES];

static int g_failures = 0;

static void Expect(int ok, const char* what) {
  printf("data_reader_app: %s: %s\n", what, ok ? "ok" : "FAILED");
  if (!ok) ++g_failures;
}

static int IsText(const char* text, const char* expected) {
  return text != NULL && strcmp(text, expected) == 0;
}

int main(void) {
  void* media = dlopen("libTovraMediaEngine.so.1", RTLD_NOW | RTLD_NOLOAD);
  void* sdk = dlopen("libqxQuorvixClientSDK.so.1", RTLD_NOW | RTLD_NOLOAD);
  Expect(media != NULL && sdk != NULL, "the libraries are loaded");
  if (!media || !sdk) return 1;

  /* The revision texts: "16080814", both names, as the library's own symbols hold it. */
  const char** version = (const char**)dlsym(media, "qx_version");
  const char** revision = (const char**)dlsym(media, "qx_version_16080814");
  Expect(IsText(qx_version, "16080814"), "qx_version reads 16080814");
  Expect(IsText(qx_version_16080814, "16080814"), "qx_version_16080814 reads 16080814");
  Expect(version && revision && *version == qx_version && *revision == qx_version_16080814,
         "the revision texts read are the library's");

  /* The Java bridge's globals: empty while no Java has loaded the library. */
  void** vm = (void**)dlsym(media, "gJavaVM");
  void** env = (void**)dlsym(media, "gJniEnv");
  void** cls = (void**)dlsym(media, "g_TovraMediaEngine_jni");
  const char* model = (const char*)dlsym(media, "g_TMEAndroidmodel");
  const char* brand = (const char*)dlsym(media, "g_TMEAndroidbrand");
  Expect(gJavaVM == NULL && gJniEnv == NULL && g_TovraMediaEngine_jni == NULL,
         "the Java environment reads empty");
  Expect(vm && env && cls && *vm == gJavaVM && *env == gJniEnv && *cls == g_TovraMediaEngine_jni,
         "the Java environment read is the library's");
  Expect(g_TMEAndroidmodel[0] == '\0' && g_TMEAndroidbrand[0] == '\0', "the device texts read empty");
  Expect(model && brand && strcmp(model, g_TMEAndroidmodel) == 0 && strcmp(brand, g_TMEAndroidbrand) == 0,
         "the device texts read are the library's");

  /* The factory table: each getter set, the library's own, a function of the library. */
  void* const* table = (void* const*)dlsym(sdk, "g_zidAziz");
  int set = 1, same = table != NULL, inside = 1;
  for (int i = 0; i < ZIDAZIZ_ENTRIES; ++i) {
    Dl_info where;
    if (g_zidAziz[i] == NULL) set = 0;
    if (table && table[i] != g_zidAziz[i]) same = 0;
    if (!dladdr(g_zidAziz[i], &where) || !where.dli_fname || !strstr(where.dli_fname, "libqxQuorvixClientSDK")) {
      inside = 0;
    }
  }
  Expect(set, "g_zidAziz has its 20 getters");
  Expect(same, "g_zidAziz read is the library's");
  Expect(inside, "each getter of g_zidAziz is a function of the client library");

  printf("data_reader_app: %s\n", g_failures == 0 ? "done" : "failed");
  return g_failures == 0 ? 0 : 1;
}
