/*
 * Creates the device's objects and turns failures into null results, with an error object where
 * the caller can pass one. Both library paths end alike: a kernel table is wrapped in an image,
 * validated and handed to a library that shares ownership of the image. For a file, the structural
 * check comes before the loader touches it, and the table check after. Textures, buffers and
 * pipeline states are made directly from their arguments, and the device itself keeps no state.
 */
#include "metal/MTLDevice.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <new>

#include "MTLKernelImage.h"
#include "MTLLibraryFile.h"
#include "metal/MTLValidation.h"

// The kernels linked into the program, when a kernel library was linked in.
extern "C" const QMKernelTable* qm_kernel_table(void) __attribute__((weak));

namespace {

// Inclusive limit for width and height alike: 16384 is accepted, 16385 refused.
constexpr NSUInteger kMaxTextureSide = 16384;

NSErrorRef libraryError(MTLLibraryError code, const std::string& text) {
  return NSError::errorWithDomain(MTLLibraryErrorDomain, code, text);
}

}  // namespace

MTLLibraryRef MTLDevice::newLibraryWithFile(const std::string& path, NSErrorRef* error) const {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    NSErrorAssign(error, libraryError(MTLLibraryErrorFileNotFound, "library file not found: " + path));
    return nullptr;
  }
  std::string damage;
  // Must come before dlopen: the loader maps segments by the sizes in the headers, and touching a
  // mapped page beyond the end of a truncated file kills the process instead of returning an
  // error.
  if (!MTLLibraryFileIsComplete(path, damage)) {
    NSErrorAssign(error,
                  libraryError(MTLLibraryErrorUnsupported, "not a kernel library: " + path + " (" + damage + ")"));
    return nullptr;
  }
  // A name without a slash would make the loader search its library path instead.
  const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes unresolved functions fail here rather than in the middle of a dispatch.
  // RTLD_LOCAL keeps the table symbol, which every kernel library exports under the same name,
  // from being used to resolve symbols of libraries loaded later.
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror clears its message once read, so it is called once and the result kept.
    const char* reason = ::dlerror();
    NSErrorAssign(error, libraryError(MTLLibraryErrorUnsupported, "not a kernel library: " + path + " (" +
                                                                      (reason != nullptr ? reason : "") + ")"));
    return nullptr;
  }
  auto image = std::make_shared<MTLKernelImage>();
  // From here the image owns the handle, so the early return for an invalid table closes the file
  // too. On success it closes when the last holder of the image lets go.
  image->handle = std::shared_ptr<void>(handle, [](void* h) { ::dlclose(h); });
  image->origin = path;
  auto tableFunction = reinterpret_cast<QMKernelTableFunction>(::dlsym(handle, QM_KERNEL_TABLE_SYMBOL));
  image->table = tableFunction != nullptr ? tableFunction() : nullptr;
  std::string problem;
  if (!MTLKernelTableIsValid(image->table, problem)) {
    NSErrorAssign(error,
                  libraryError(MTLLibraryErrorUnsupported, "not a kernel library: " + path + " (" + problem + ")"));
    return nullptr;
  }
  return std::make_shared<MTLLibrary>(std::move(image));
}

MTLLibraryRef MTLDevice::newDefaultLibrary() const {
  // A weak symbol that nothing defines has a null address, so this tests whether kernels were
  // linked in before calling the function.
  if (qm_kernel_table == nullptr) return nullptr;
  auto image = std::make_shared<MTLKernelImage>();
  image->table = qm_kernel_table();
  image->origin = "default";
  std::string problem;
  if (!MTLKernelTableIsValid(image->table, problem)) return nullptr;
  return std::make_shared<MTLLibrary>(std::move(image));
}

MTLComputePipelineStateRef MTLDevice::newComputePipelineStateWithFunction(const MTLFunctionRef& function,
                                                                          NSErrorRef* error) const {
  if (function == nullptr) {
    NSErrorAssign(error, libraryError(MTLLibraryErrorFunctionNotFound, "no function to make a pipeline state of"));
    return nullptr;
  }
  return std::make_shared<MTLComputePipelineState>(function);
}

MTLTextureRef MTLDevice::newTextureWithDescriptor(const MTLTextureDescriptorRef& descriptor) const {
  if (descriptor == nullptr) return nullptr;
  const MTLTextureDescriptor& d = *descriptor;
  if (d.textureType != MTLTextureType2D || d.mipmapLevelCount != 1 || MTLPixelFormatBytesPerTexel(d.pixelFormat) == 0 ||
      d.width == 0 || d.height == 0 || d.width > kMaxTextureSide || d.height > kMaxTextureSide ||
      d.storageMode > MTLStorageModePrivate) {
    MTLValidationReport("newTextureWithDescriptor: unsupported descriptor");
    return nullptr;
  }
  auto texture = std::make_shared<MTLTexture>(d);
  // A texture object can exist without storage when its memory could not be had; callers then get
  // null, never a texture without texels.
  return texture->texels() != nullptr ? texture : nullptr;
}

MTLBufferRef MTLDevice::newBufferWithLength(NSUInteger length, MTLResourceOptions options) const {
  // Running out of memory becomes a null result here, which newBufferWithBytes passes on.
  try {
    return std::make_shared<MTLBuffer>(length, options);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

MTLBufferRef MTLDevice::newBufferWithBytes(const void* bytes, NSUInteger length, MTLResourceOptions options) const {
  MTLBufferRef buffer = newBufferWithLength(length, options);
  // With null bytes the buffer is still returned, holding its initial zeros.
  if (buffer != nullptr && bytes != nullptr && length > 0) std::memcpy(buffer->contents(), bytes, length);
  return buffer;
}

MTLDeviceRef MTLCreateSystemDefaultDevice() {
  // Initialised once, even when several threads make the first call together; later calls share
  // the same device.
  static const MTLDeviceRef device = std::make_shared<MTLDevice>();
  return device;
}
