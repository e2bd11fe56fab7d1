// The Windows build converts no photos: it has no PNG or XMP reader, and a
// viewer there opens ".360" files and tours. A photo's name is then not a
// panorama name, as before.
#include "imaging/photo.h"

bool IsPhotoFile(const char*) { return false; }

bool CheckPhoto(const char*, char* reason, size_t size) {
  if (size) reason[0] = 0;
  return false;
}

PhotoConversion* StartPhotoConversion(const char*, PhotoLayout*) { return nullptr; }

Picture TakePhotoTexture(PhotoConversion*, int32_t) { return Picture(); }

void EndPhotoConversion(PhotoConversion*) {}
