/* An application with data of its own under the names of the media library's exported data:
 * each keeps the application's value, and the library goes on using its own (read through
 * dlsym on the library's handle). Prints what it saw; exits non-zero on a surprise. */
#define _GNU_SOURCE

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "tsMediaApi.h"

/* The library's Java environment, as the application's own. */
static int g_vm, g_env, g_class;
void* gJavaVM = &g_vm;
void* gJniEnv = &g_env;
void* g_TovraMediaEngine_jni = &g_class;
char g_TMEAndroidmodel[16] = "APP-MODEL";
char g_TMEAndroidbrand[16] = "APP-BRAND";
const char* qx_version = "app-version";
const char* qx_version_16080814 = "app-version-2";

/* Exported by the library, declared by no header an application sees. */
const char* QX_uname_model(void);
const char* QX_uname_company(void);
void JNI_OnUnload(void* vm, void* reserved);

static int g_failures = 0;

static void Expect(int ok, const char* what) {
  printf("media_data_app: %s: %s\n", what, ok ? "ok" : "FAILED");
  if (!ok) ++g_failures;
}

int main(void) {
  void* lib = dlopen("libTovraMediaEngine.so.1", RTLD_NOW | RTLD_NOLOAD);
  Expect(lib != NULL, "the library is loaded");
  if (!lib) return 1;
  const char** version = (const char**)dlsym(lib, "qx_version");
  const char** revision = (const char**)dlsym(lib, "qx_version_16080814");
  const char* model = (const char*)dlsym(lib, "g_TMEAndroidmodel");
  const char* brand = (const char*)dlsym(lib, "g_TMEAndroidbrand");
  Expect(version && version != &qx_version && *version && strcmp(*version, "app-version") != 0,
         "the library has a revision of its own");
  /* The library sets its revision symbol from its revision while it loads. */
  Expect(revision && revision != &qx_version_16080814 && version && *revision == *version,
         "the library's revision symbol is its own revision");
  Expect(strcmp(qx_version_16080814, "app-version-2") == 0, "the application's revision symbol is left as it was");
  Expect(QX_uname_model() == model && model != g_TMEAndroidmodel, "the device model read is the library's");
  Expect(QX_uname_company() == brand && brand != g_TMEAndroidbrand, "the device brand read is the library's");
  /* Without Java the library clears its Java environment. */
  JNI_OnUnload(NULL, NULL);
  Expect(gJavaVM == &g_vm && gJniEnv == &g_env && g_TovraMediaEngine_jni == &g_class,
         "the application's Java environment is left as it was");
  Expect(strcmp(g_TMEAndroidmodel, "APP-MODEL") == 0 && strcmp(g_TMEAndroidbrand, "APP-BRAND") == 0,
         "the application's device texts are left as they were");
  printf("media_data_app: %s\n", g_failures == 0 ? "done" : "failed");
  return g_failures == 0 ? 0 : 1;
}
