// The Windows build converts no photos (it has no PNG or XMP reader): a
// photo named on its command line gets a message that says how to make a
// panorama of it, instead of the empty scene.
#include <cstdio>

#include "imaging/photo.h"

bool CheckPhoto(const char*, char* reason, size_t size) {
  std::snprintf(reason, size,
                "this viewer does not convert photos.\nMake a \".360\" panorama of it with "
                "vorit-pack panorama --equirect.");
  return false;
}

PhotoConversion* StartPhotoConversion(const char*, PhotoLayout*) { return nullptr; }

Picture TakePhotoTexture(PhotoConversion*, int32_t) { return Picture(); }

void EndPhotoConversion(PhotoConversion*) {}
