/* The binary interface between the compute device and a kernel library.
 *
 * A kernel library is a shared object exporting `qm_kernel_table`, which returns the table of
 * its kernels by name. The device runs a dispatch by calling a kernel once per tile: a
 * rectangle made of whole thread groups, so that a kernel can vectorise across it. A kernel
 * must return at once for any position outside its output texture. */
#ifndef QUILLMATTE_METAL_KERNEL_ABI_H
#define QUILLMATTE_METAL_KERNEL_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QM_KERNEL_ABI_VERSION 1u
#define QM_KERNEL_TABLE_SYMBOL "qm_kernel_table"

enum { QM_MAX_TEXTURES = 8, QM_MAX_BUFFERS = 8 };

/* Texel layouts: four channels red, green, blue, alpha. */
typedef enum QMTexelFormat {
  QMTexelNone = 0,        /* no texture bound */
  QMTexelRGBA8Unorm = 1,  /* bytes, 0..255 read as 0..1 */
  QMTexelRGBA16Float = 2, /* IEEE 754 binary16 */
  QMTexelRGBA32Float = 3, /* IEEE 754 binary32 */
} QMTexelFormat;

typedef struct QMTexture {
  uint8_t* data; /* first texel of the top row */
  int32_t width;
  int32_t height;
  int64_t bytesPerRow;
  uint32_t format; /* QMTexelFormat */
} QMTexture;

typedef struct QMBuffer {
  const void* data;
  size_t length;
} QMBuffer;

typedef struct QMKernelArguments {
  QMTexture textures[QM_MAX_TEXTURES];
  QMBuffer buffers[QM_MAX_BUFFERS];
} QMKernelArguments;

/* Thread positions [x0, x1) x [y0, y1) of the grid. */
typedef struct QMTile {
  uint32_t x0, y0, x1, y1;
} QMTile;

/* How the device cuts a dispatch into tiles. */
typedef enum QMTileShape {
  QMTileRowBand = 0,    /* one row of thread groups across the whole grid */
  QMTileColumnBand = 1, /* one column of thread groups down the whole grid */
  QMTileRowSlab = 2,    /* neighbouring rows of thread groups across the whole grid, in as few
                           tiles as keep the pool busy: for kernels that walk down columns */
} QMTileShape;

typedef void (*QMKernelFunction)(const QMKernelArguments* arguments, const QMTile* tile);

typedef struct QMKernel {
  const char* name;
  QMKernelFunction run;
  uint32_t writtenTextures; /* bit i set: the kernel writes texture index i */
  uint32_t tileShape;       /* QMTileShape */
} QMKernel;

typedef struct QMKernelTable {
  uint32_t abiVersion; /* QM_KERNEL_ABI_VERSION */
  uint32_t count;
  const QMKernel* kernels;
} QMKernelTable;

typedef const QMKernelTable* (*QMKernelTableFunction)(void);

#ifdef __cplusplus
}
#endif

#endif
