// Tile images decoded ahead on a pool of threads, in order, in a bounded
// number of buffers.
#include "imaging/tile_decoder.h"

#include <algorithm>

#include "imaging/jpeg.h"
#include "imaging/texture_policy.h"
#include "platform/platform.h"

namespace {

struct DecoderSession {
  JpegDecoder decoder = {};
  bool started = false;
  DecoderSession() { started = JpegStart(&decoder) == 0; }
  ~DecoderSession() {
    if (started) JpegStop(&decoder);
  }
};

void DropBuffer(DecodedTile* tile) {
  ReleaseImage(&tile->image);
  tile->bufferEdge = 0;
}

// Buffers held beyond the tile the window's thread takes next stay within
// this: a hostile item's tiles may each claim 16384 x 16384 pixels, 768 MiB.
constexpr uint64_t kMaxHeldBytes = uint64_t{256} << 20;

uint64_t BufferBytes(int32_t edge) {
  return edge > 0 ? uint64_t(3 * edge + RowPadding(edge)) * uint64_t(edge) : 0;
}

// Buffers beyond those the finished panorama's memory allows may still be
// held up to the buffers of a cube of six 2048 x 2048 faces: so little that
// any machine the viewer runs on has it, and enough for a whole cube to
// decode ahead while the window is made, before any texture exists.
const uint64_t kSpareHeldBytes = 6 * BufferBytes(2048);

// The bytes of the buffer a tile will decode into, from its header; 0 for
// an empty tile or one whose header already fails.
uint64_t BufferBytesFor(const uint8_t* data, int32_t size) {
  DecoderSession session;
  if (!session.started || size == 0) return 0;
  JpegDecoder& decoder = session.decoder;
  if (JpegReadHeader(&decoder, data, size_t(size)) != 0) return 0;
  const int32_t edge = decoder.imageWidth;
  if (edge < 1 || edge != decoder.imageHeight || edge > kMaxImageEdge) return 0;
  return BufferBytes(TileTextureEdge(edge));
}

}  // namespace

// A buffer of that edge is kept from the tile before (halving for a smaller
// texture only shrinks what it holds): new buffers for every tile would
// cost as much as a good part of the decoding. What lies outside the next
// picture is left as it was.
bool PrepareBuffer(DecodedTile* tile, int32_t edge) {
  DecodedImage& image = tile->image;
  if (tile->bufferEdge != edge || !image.pixels) {
    tile->bufferEdge = AllocateImage(&image, edge) ? edge : 0;
    return tile->bufferEdge != 0;
  }
  image.width = image.height = edge;
  image.rowPadding = RowPadding(edge);
  return true;
}

void DecodeTile(const uint8_t* data, int32_t size, DecodedTile* tile) {
  tile->result = DecodedTile::kUnreadable;
  DecoderSession session;
  if (!session.started) return;
  if (size == 0) {
    tile->result = DecodedTile::kEmpty;
    return;
  }
  JpegDecoder& decoder = session.decoder;
  if (JpegReadHeader(&decoder, data, size_t(size)) != 0) return;
  const int32_t edge = decoder.imageWidth;
  if (edge < 1 || edge != decoder.imageHeight) return;
  if (!PrepareBuffer(tile, TileTextureEdge(edge))) return;
  if (DecodeInto(&decoder, data, size_t(size), &tile->image) != 0) return;
  tile->edge = edge;
  tile->result = DecodedTile::kImage;
}

void PrepareTile(const TilePreparation& preparation, DecodedTile* tile) {
  if (tile->result != DecodedTile::kImage) return;
  const int32_t bufferEdge = tile->image.width;
  int64_t edge = preparation.textureEdge == -1 ? bufferEdge : preparation.textureEdge;
  if (preparation.deviceLimit != 0 && edge > int64_t(preparation.deviceLimit))
    edge = preparation.deviceLimit;
  // A smaller texture gets the halved picture, dithered after halving.
  if (edge < bufferEdge) return;
  if (preparation.dither) DitherImage(&tile->image, 5, 6, 5);
  // Mip-map levels are halved from the full picture: such tiles stay as they are.
  const bool oneLevel =
      !preparation.mipmapsKept && !WantsMipmaps(bufferEdge, preparation.surfaceCount);
  if (preparation.pack && edge == bufferEdge && oneLevel) PackImage565(&tile->image);
}

int32_t TileDecoder::WorkersFor(int32_t count) {
  // A pool sized to the whole machine would crowd a process held to a few cores.
  const int32_t cores = plat::UsableCores();
  return std::clamp(cores, 1, std::max(count, 1));
}

TileDecoder::TileDecoder(TileImages images, TilePreparation preparation, int32_t workers,
                         double textureShare)
    : images_(images),
      preparation_(preparation),
      textureShare_(textureShare),
      slots_(size_t(std::max(workers, 1))) {
  threads_.reserve(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i) threads_.emplace_back([this] { Work(); });
}

// While texture k is made, k + 1 textures exist: b buffers may be held as
// long as (k + 1) textures and b buffers stay within all the textures and
// one buffer.
int32_t TileDecoder::BufferLimit() const {
  const int32_t later = images_.count - given_ - 1;
  return 1 + static_cast<int32_t>(std::max(later, 0) * textureShare_);
}

int32_t TileDecoder::BuffersHeld() const {
  int32_t held = 0;
  for (const Slot& slot : slots_)
    held += slot.state != SlotState::kFree || slot.tile.image.pixels != nullptr;
  return held;
}

// A free slot for the next tile: one that has a buffer already, else an
// empty one while the memory bound allows another buffer, or while the
// spare bytes may still take one.
TileDecoder::Slot* TileDecoder::ClaimSlot() {
  if (next_ >= images_.count) return nullptr;
  Slot* empty = nullptr;
  for (Slot& slot : slots_) {
    if (slot.state != SlotState::kFree) continue;
    if (slot.tile.image.pixels) {
      slot.spare = false;
      return &slot;
    }
    if (!empty) empty = &slot;
  }
  if (!empty) return nullptr;
  empty->spare = BuffersHeld() >= BufferLimit();
  return !empty->spare || heldBytes_ < kSpareHeldBytes ? empty : nullptr;
}

// Waits until the slot's buffer may take bytes; the tile the window's thread
// takes next never waits, so the load always goes on. False when stopped.
bool TileDecoder::Reserve(Slot* slot, int32_t index, uint64_t bytes,
                          std::unique_lock<std::mutex>& lock) {
  if (bytes == 0) bytes = slot->bytes;  // a tile that fails keeps the buffer as it is
  const uint64_t bound = slot->spare ? kSpareHeldBytes : kMaxHeldBytes;
  while (!stopping_ && index != given_ && heldBytes_ - slot->bytes + bytes > bound)
    changed_.wait(lock);
  if (stopping_) return false;
  heldBytes_ = heldBytes_ - slot->bytes + bytes;
  slot->bytes = bytes;
  return true;
}

void TileDecoder::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_ && next_ < images_.count) {
    Slot* slot = ClaimSlot();
    if (!slot) {
      changed_.wait(lock);
      continue;
    }
    const int32_t i = next_++;
    slot->state = SlotState::kDecoding;
    slot->index = i;
    const uint8_t* data = images_.body + images_.offsets[i];
    const int32_t size = images_.offsets[i + 1] - images_.offsets[i];
    lock.unlock();
    const uint64_t bytes = BufferBytesFor(data, size);
    lock.lock();
    if (!Reserve(slot, i, bytes, lock)) break;
    lock.unlock();
    DecodeTile(data, size, &slot->tile);
    PrepareTile(preparation_, &slot->tile);
    lock.lock();
    // What the buffer really takes, should its allocation have failed.
    const uint64_t held = slot->tile.image.pixels ? BufferBytes(slot->tile.bufferEdge) : 0;
    heldBytes_ = heldBytes_ - slot->bytes + held;
    slot->bytes = held;
    slot->state = SlotState::kReady;
    changed_.notify_all();
  }
}

void TileDecoder::Drop(Slot* slot) {
  DropBuffer(&slot->tile);
  heldBytes_ -= slot->bytes;
  slot->bytes = 0;
}

DecodedTile* TileDecoder::Take(int32_t i) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stopping_) return nullptr;
    for (Slot& slot : slots_) {
      if (slot.index == i && slot.state == SlotState::kReady) {
        slot.state = SlotState::kTaken;
        return &slot.tile;
      }
    }
    changed_.wait(lock);
  }
}

void TileDecoder::GiveBack(DecodedTile* tile) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Slot& slot : slots_) {
    if (&slot.tile != tile || slot.state != SlotState::kTaken) continue;
    slot.state = SlotState::kFree;
    slot.index = -1;
    ++given_;
  }
  // Fewer textures are still to come: idle buffers beyond the bound go.
  for (Slot& slot : slots_)
    if (slot.state == SlotState::kFree && slot.tile.image.pixels && BuffersHeld() > BufferLimit())
      Drop(&slot);
  changed_.notify_all();
}

void TileDecoder::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
  threads_.clear();
  for (Slot& slot : slots_) {
    Drop(&slot);
    slot.state = SlotState::kFree;
    slot.index = -1;
  }
}
