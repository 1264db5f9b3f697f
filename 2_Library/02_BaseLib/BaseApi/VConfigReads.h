// Test seam of the configuration store: while a watcher is set, every look-up of a key, found
// or not, is reported with its section, so that a test can list what a loader reads. Set and
// cleared by the test's thread while no loader runs; not exported.
#ifndef BASEAPI_VCONFIGREADS_H
#define BASEAPI_VCONFIGREADS_H

typedef void (*VConfigReadWatcher)(const char* section, const char* name, void* user);

// null: no watcher.
void VConfigWatchReads(VConfigReadWatcher watcher, void* user);

#endif
