/*
 * Zero-fills a buffer's storage, allocating one byte even for length 0.
 */
#include "metal/MTLBuffer.h"

MTLBuffer::MTLBuffer(NSUInteger length, MTLResourceOptions options)
    : length_(length), options_(options), bytes_(new unsigned char[length == 0 ? 1 : length]()) {}
