// Kernel libraries and the functions they hold. A library comes from a kernel-library file
// (MTLDevice::newLibraryWithFile) or from the kernels linked into the program
// (MTLDevice::newDefaultLibrary).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "metal/kernel_abi.h"

// A loaded kernel table; stays loaded while any library, function or pipeline state uses it.
struct MTLKernelImage;

class MTLFunction {
 public:
  MTLFunction(std::shared_ptr<const MTLKernelImage> image, const QMKernel* kernel);

  std::string name() const { return kernel_->name; }
  const QMKernel& kernel() const { return *kernel_; }
  const std::shared_ptr<const MTLKernelImage>& image() const { return image_; }

 private:
  std::shared_ptr<const MTLKernelImage> image_;
  const QMKernel* kernel_;
};
using MTLFunctionRef = std::shared_ptr<MTLFunction>;

class MTLLibrary {
 public:
  explicit MTLLibrary(std::shared_ptr<const MTLKernelImage> image);

  // The function of that name, or null when the library has none.
  std::shared_ptr<MTLFunction> newFunctionWithName(const std::string& name) const;
  std::vector<std::string> functionNames() const;
  std::string description() const;

 private:
  std::shared_ptr<const MTLKernelImage> image_;
};
using MTLLibraryRef = std::shared_ptr<MTLLibrary>;
