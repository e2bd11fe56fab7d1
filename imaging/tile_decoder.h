// Tile images of a panorama decoded ahead, on a small pool of threads, while
// the window's thread turns earlier ones into textures.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/image.h"

// One tile image decoded into a square buffer of its texture edge.
struct DecodedTile {
  enum Result { kImage, kEmpty, kUnreadable } result = kUnreadable;
  int32_t edge = 0;  // the picture's edge
  DecodedImage image;
  int32_t bufferEdge = 0;  // the edge the image's buffer was made for
};

// Where a tile comes from: its bytes as the panorama item carries them.
// Decodes them into the tile, keeping a buffer of the right edge from the
// tile decoded into it before. Reads nothing but data and writes nothing
// but the tile, so that tiles can decode side by side.
void DecodeTile(const uint8_t* data, int32_t size, DecodedTile* tile);

// The tile images of one load: image i is body[offsets[i] .. offsets[i + 1]).
struct TileImages {
  const uint8_t* body;
  const int32_t* offsets;
  int32_t count;
};

// Work the window's thread would do on a tile before its texture, done on
// the decoding thread where its outcome is known beforehand, for a 16-bit
// texture that the tile fills without being made smaller first: dithering,
// and packing into 5-6-5 texels where the texture has one level of the
// buffer's edge and the renderer takes such texels as they are.
struct TilePreparation {
  bool dither = false;          // 16-bit textures with dithering
  bool pack = false;            // 16-bit textures the renderer loads from 5-6-5 texels
  bool mipmapsKept = false;     // the shown panorama's mip-maps, which a switch may keep
  int32_t surfaceCount = 0;     // the load's textures, for the mip-map choice
  int32_t textureEdge = -1;     // a forced texture edge, or -1 for the tile's own
  uint32_t deviceLimit = 0;     // the device's largest texture edge; 0 = not told
};

// Gives the tile a buffer of edge x edge, keeping the one it has when that
// has the edge already; false when memory is short.
bool PrepareBuffer(DecodedTile* tile, int32_t edge);

// Dithers and packs a decoded tile as the preparation says it will need.
void PrepareTile(const TilePreparation& preparation, DecodedTile* tile);

// Decodes the tiles of one load in order on up to `workers` threads. Take
// hands out tile i (tiles are taken in order, each given back before the
// next is taken); decoded tiles wait in at most `workers` buffers.
//
// Memory: the buffers held at once are bounded so that, with the textures
// made so far, they never take more than the finished panorama will (all
// its textures and the one buffer its last tile needs), or else within the
// few bytes of a cube of six 2048 x 2048 faces, so that such a cube decodes
// whole before its first texture is made. textureShare is a texture's size
// as a share of its tile's decode buffer. Beyond the tile the window's
// thread takes next, buffers also stay within a fixed number of bytes,
// whatever sizes a hostile item's tiles claim.
class TileDecoder {
 public:
  TileDecoder(TileImages images, TilePreparation preparation, int32_t workers,
              double textureShare);
  ~TileDecoder() { Stop(); }
  TileDecoder(const TileDecoder&) = delete;
  TileDecoder& operator=(const TileDecoder&) = delete;

  // Tile i, decoded; waits for it. Never none for a tile of the load that
  // was not taken before, unless the decoder was stopped (then none). Once
  // tile i is taken, the bytes of tiles 0 ... i are read no more.
  DecodedTile* Take(int32_t i);
  // Gives back the tile last taken; its buffer serves a later tile.
  void GiveBack(DecodedTile* tile);
  // Ends decoding: waits for the tiles being decoded, ends the threads and
  // releases every buffer. Tiles taken before must not be used afterwards.
  void Stop();

  // The number of threads a load of count tiles decodes on: one per core the
  // process may use (the window's thread mostly waits for them: on two cores
  // one decoding thread left a core idle while the renderer's threads ran),
  // at most one per tile.
  static int32_t WorkersFor(int32_t count);

 private:
  enum class SlotState { kFree, kDecoding, kReady, kTaken };
  struct Slot {
    SlotState state = SlotState::kFree;
    int32_t index = -1;
    uint64_t bytes = 0;  // of the buffer it holds or is about to
    bool spare = false;  // its buffer lies beyond the finished panorama's memory
    DecodedTile tile;
  };

  void Work();
  bool Reserve(Slot* slot, int32_t index, uint64_t bytes, std::unique_lock<std::mutex>& lock);
  void Drop(Slot* slot);
  Slot* ClaimSlot();
  int32_t BufferLimit() const;
  int32_t BuffersHeld() const;

  const TileImages images_;
  const TilePreparation preparation_;
  const double textureShare_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::vector<std::thread> threads_;
  int32_t next_ = 0;    // the next tile to be decoded
  int32_t given_ = 0;   // tiles taken and given back
  uint64_t heldBytes_ = 0;
  bool stopping_ = false;
};
