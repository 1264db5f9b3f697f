// Marker base of the runtime's singletons (logger, file logger, timer manager, ...). Each one is
// a function-local static made by its getSingleton() on first use (thread-safe) and destroyed
// at process exit in the reverse order of creation.
#ifndef ZT_SINGLETON_FINALIZER_H
#define ZT_SINGLETON_FINALIZER_H

class ZTSingletonFinalizer {};

#endif
