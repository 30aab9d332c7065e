#include "appkit/NSImage.h"

NSImageRef NSImage::initByReferencingFile(const NSString& path) { return NSImageRef(new NSImage(path.utf8())); }
