/*
 * Validates kernel tables and looks up functions in them. The lookups dereference the table and
 * its names without checking, so a library must be built only on an image whose table has passed
 * validation.
 */
#include "metal/MTLLibrary.h"

#include <cstring>
#include <utility>

#include "MTLKernelImage.h"

bool MTLKernelTableIsValid(const QMKernelTable* table, std::string& problem) {
  if (table == nullptr) {
    problem = "the kernel table is missing";
    return false;
  }
  // Checked before the other fields, since a table of another version may lay them out
  // differently.
  if (table->abiVersion != QM_KERNEL_ABI_VERSION) {
    problem = "kernel ABI version " + std::to_string(table->abiVersion) + ", this device runs version " +
              std::to_string(QM_KERNEL_ABI_VERSION);
    return false;
  }
  // An empty table may have a null array; it passes, and the library then has no functions.
  if (table->count > 0 && table->kernels == nullptr) {
    problem = "the kernel table has no entries";
    return false;
  }
  for (uint32_t i = 0; i < table->count; ++i) {
    const QMKernel& kernel = table->kernels[i];
    if (kernel.name == nullptr || kernel.run == nullptr || kernel.tileShape > QMTileRowSlab) {
      problem = "kernel entry " + std::to_string(i) + " is malformed";
      return false;
    }
  }
  return true;
}

MTLFunction::MTLFunction(std::shared_ptr<const MTLKernelImage> image, const QMKernel* kernel)
    : image_(std::move(image)), kernel_(kernel) {}

MTLLibrary::MTLLibrary(std::shared_ptr<const MTLKernelImage> image) : image_(std::move(image)) {}

std::shared_ptr<MTLFunction> MTLLibrary::newFunctionWithName(const std::string& name) const {
  const QMKernelTable& table = *image_->table;
  for (uint32_t i = 0; i < table.count; ++i) {
    // The first match wins if a name occurs twice. The function points into the table, so it takes
    // a share of the image to keep that memory loaded.
    if (name == table.kernels[i].name) return std::make_shared<MTLFunction>(image_, &table.kernels[i]);
  }
  return nullptr;
}

std::vector<std::string> MTLLibrary::functionNames() const {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < image_->table->count; ++i) names.emplace_back(image_->table->kernels[i].name);
  return names;
}

std::string MTLLibrary::description() const {
  return "<MTLLibrary " + image_->origin + ", " + std::to_string(image_->table->count) + " functions>";
}
