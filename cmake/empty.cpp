// The shared libraries are assembled from their modules' static libraries; this unit only
// gives CMake a source to build them from.
