// ThreadSanitizer's suppressions for every program of a sanitizer build. The libraries below are
// not instrumented, so the sanitizer cannot see their own synchronisation and reports it as races
// or lock inversions: oneTBB's market handing a worker's buffer on (memcmp and operator delete[]
// on a machine with many cores), FFmpeg's frame threads freeing the buffers they decoded into,
// GDAL's mutexes (OpenCV's image decoding). Only the calls these libraries themselves make into
// the sanitizer's interceptors are left out; our code, and the tasks oneTBB runs, stay checked.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions() {
  return "called_from_lib:libtbb.so\n"
         "called_from_lib:libavcodec.so\n"
         "called_from_lib:libavutil.so\n"
         "called_from_lib:libgdal.so\n";
}
