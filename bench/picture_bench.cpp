// Reading pictures through the bitmap's file layer beside the bare work it
// wraps: a 2048 x 2048 colour JPEG against libjpeg alone with the same
// settings (and the open dialog's preview of it, stored sequentially,
// progressively and with a camera's thumbnail, against the full read), a
// 4096 x 4096 32-bit BMP against a memcpy of its bytes, and the 4096 x 4096
// texture of the transfer benchmarks written as PNG and read back, which
// speed_table.py sets against Pillow on the same picture and file.

#include "bench/bench_pictures.h"
#include "bench/thread_seconds.h"
#include "base/streams.h"
#include "pictures/picture_layer.h"
#include "pictures/png/png_image.h"
#include "raster/bitmap/bitmap32.h"
#include "support/fixtures.h"
#include "ui/picture_dialogs.h"

#include <benchmark/benchmark.h>

#include <jpeglib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const ScratchFolder& Folder() {
  static const ScratchFolder folder;
  return folder;
}

uint8_t TextureSample(int X, int Y, int C) { return uint8_t(((X * (C + 1)) ^ (Y * 3)) + ((X * Y) >> 9)); }

const std::string& JpegFile() {
  static const std::string file = Folder().Write(
      "texture.jpg", EncodeJpeg({.Width = 2048, .Height = 2048, .Quality = 90, .Sample = TextureSample}));
  return file;
}

// The same picture stored progressively, as many pictures on the web are.
const std::string& ProgressiveJpegFile() {
  static const std::string file = Folder().Write(
      "progressive.jpg",
      EncodeJpeg({.Width = 2048, .Height = 2048, .Progressive = true, .Quality = 90, .Sample = TextureSample}));
  return file;
}

const std::string& BmpFile() {
  static const std::string file = [] {
    TBitmap32 b;
    b.SetDimensions(4096, 4096);
    for (int32_t i = 0; i < 4096 * 4096; ++i) b.PixelData()[i] = uint32_t(i) * 2654435761u;
    const std::string name = Folder().Path("texture.bmp");
    b.WritePictureFile(name);
    return name;
  }();
  return file;
}

// Reading File into a fresh bitmap, and the open dialog's preview of it in
// its 160 x 160 box, once per iteration.
void ReadEach(benchmark::State& State, const std::string& File) {
  for (auto _ : State) {
    TBitmap32 b;
    b.ReadPictureFile(File);
    benchmark::DoNotOptimize(b.PixelData());
  }
}

void PreviewEach(benchmark::State& State, const std::string& File) {
  for (auto _ : State) {
    const QImage preview = PicturePreview(File, QSize(160, 160));
    benchmark::DoNotOptimize(preview.constBits());
  }
}

void BM_ReadPictureFileJpeg2048(benchmark::State& State) { ReadEach(State, JpegFile()); }
BENCHMARK(BM_ReadPictureFileJpeg2048)->Unit(benchmark::kMillisecond);

// libjpeg alone: the file's bytes already in memory, decoded into one buffer
// of the same 32-bit pixels (the library's blue, green, red and filler
// output, which a bitmap holds as it comes). Full size with the reader's
// settings, or at an eighth with the preview's; a fresh buffer per picture,
// as any decode of a new file needs.
void DecodeOnce(const std::vector<uint8_t>& Bytes, unsigned ScaleDenom) {
  const size_t side = 2048 / ScaleDenom;
  auto pixels = std::make_unique_for_overwrite<uint8_t[]>(side * side * 4);
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, Bytes.data(), static_cast<unsigned long>(Bytes.size()));
  jpeg_read_header(&info, TRUE);
  info.scale_denom = ScaleDenom;
  info.dct_method = ScaleDenom == 1 ? JDCT_FLOAT : JDCT_IFAST;
  info.do_block_smoothing = ScaleDenom == 1;
  info.do_fancy_upsampling = ScaleDenom == 1;
  info.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels.get() + size_t(info.output_scanline) * side * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  benchmark::DoNotOptimize(pixels.get());
}

void BareLibjpegDecode(benchmark::State& State, unsigned ScaleDenom) {
  const std::vector<uint8_t> bytes = ReadFileBytes(JpegFile());
  for (auto _ : State) DecodeOnce(bytes, ScaleDenom);
}

// The same two reads in alternation, picture for picture, so that both meet
// the same moments of a shared machine: the counter "PerBare" is
// ReadPictureFile's processor time over libjpeg's.
void BM_ReadPictureFileJpegPerBare2048(benchmark::State& State) {
  const std::string& file = JpegFile();
  const std::vector<uint8_t> bytes = ReadFileBytes(file);
  double bare = 0, read = 0;
  for (auto _ : State) {
    const double start = ThreadSeconds();
    DecodeOnce(bytes, 1);
    const double decoded = ThreadSeconds();
    TBitmap32 b;
    b.ReadPictureFile(file);
    benchmark::DoNotOptimize(b.PixelData());
    bare += decoded - start;
    read += ThreadSeconds() - decoded;
  }
  State.counters["PerBare"] = bare > 0 ? read / bare : 0;
}
BENCHMARK(BM_ReadPictureFileJpegPerBare2048)->Unit(benchmark::kMillisecond);

void BM_BareLibjpegDecode2048(benchmark::State& State) { BareLibjpegDecode(State, 1); }
BENCHMARK(BM_BareLibjpegDecode2048)->Unit(benchmark::kMillisecond);

// The least a reduced decode of a file stored sequentially costs: libjpeg
// must still read every coefficient of every block to find the next one.
void BM_BareLibjpegDecodeEighth2048(benchmark::State& State) { BareLibjpegDecode(State, 8); }
BENCHMARK(BM_BareLibjpegDecodeEighth2048)->Unit(benchmark::kMillisecond);

// The open dialog's preview of the same file, in its 160 x 160 box: a
// reduced decode, then scaled to fit.
void BM_PicturePreviewJpeg2048(benchmark::State& State) { PreviewEach(State, JpegFile()); }
BENCHMARK(BM_PicturePreviewJpeg2048)->Unit(benchmark::kMillisecond);

// The sequential file as a camera writes it, with a 160 x 160 thumbnail in
// its Exif block.
const std::string& CameraJpegFile() {
  static const std::string file = Folder().Write(
      "camera.jpg",
      WithExifThumbnail(ReadFileBytes(JpegFile()),
                        EncodeJpeg({.Width = 160, .Height = 160, .Quality = 75, .Sample = TextureSample})));
  return file;
}

void BM_PicturePreviewCameraJpeg2048(benchmark::State& State) { PreviewEach(State, CameraJpegFile()); }
BENCHMARK(BM_PicturePreviewCameraJpeg2048)->Unit(benchmark::kMillisecond);

void BM_ReadPictureFileProgressiveJpeg2048(benchmark::State& State) { ReadEach(State, ProgressiveJpegFile()); }
BENCHMARK(BM_ReadPictureFileProgressiveJpeg2048)->Unit(benchmark::kMillisecond);

void BM_PicturePreviewProgressiveJpeg2048(benchmark::State& State) { PreviewEach(State, ProgressiveJpegFile()); }
BENCHMARK(BM_PicturePreviewProgressiveJpeg2048)->Unit(benchmark::kMillisecond);

void BM_ReadPictureFileBmp4096(benchmark::State& State) {
  ReadEach(State, BmpFile());
  State.SetBytesProcessed(int64_t(State.iterations()) * 4096 * 4096 * 4);
}
BENCHMARK(BM_ReadPictureFileBmp4096)->Unit(benchmark::kMillisecond);

void BM_WritePictureFileBmp4096(benchmark::State& State) {
  TBitmap32 b;
  b.SetDimensions(4096, 4096);
  b.FillAll(0x80402010);
  const std::string file = Folder().Path("written.bmp");
  for (auto _ : State) b.WritePictureFile(file);
  State.SetBytesProcessed(int64_t(State.iterations()) * 4096 * 4096 * 4);
}
BENCHMARK(BM_WritePictureFileBmp4096)->Unit(benchmark::kMillisecond);

void BM_MemcpyBmpBytes4096(benchmark::State& State) {
  const std::vector<uint8_t> bytes = ReadFileBytes(BmpFile());
  std::vector<uint8_t> copy(bytes.size());
  for (auto _ : State) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_MemcpyBmpBytes4096)->Unit(benchmark::kMillisecond);

// The texture as PNG at the writer's default level: the bytes of the
// 4096x4096.png that write_bench_pictures leaves for Pillow, since the
// writer gives the same file on every run.
TBitmap32& PngTexture() {
  static const std::unique_ptr<TBitmap32> texture = BenchPicture(kReduce.Source, kReduce.Source);
  return *texture;
}

const std::string& PngFile() {
  static const std::string file = [] {
    TPNGImage png;
    png.Assign(&PngTexture());
    TMemoryStream stream;
    png.SaveToStream(stream);
    return Folder().Write("texture.png", {stream.Memory(), stream.Memory() + stream.Size()});
  }();
  return file;
}

// Wall time, as the writer filters and compresses on every core; the
// counter "Bytes" is the file's size.
void BM_WritePng4096(benchmark::State& State) {
  TPNGImage png;
  png.Assign(&PngTexture());
  TMemoryStream stream;
  for (auto _ : State) {
    stream.SetPosition(0);
    png.SaveToStream(stream);
  }
  State.counters["Bytes"] = double(stream.Position());
  State.SetItemsProcessed(int64_t(State.iterations()) * kReduce.Source * kReduce.Source);
}
BENCHMARK(BM_WritePng4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadPng4096(benchmark::State& State) {
  ReadEach(State, PngFile());
  State.SetItemsProcessed(int64_t(State.iterations()) * kReduce.Source * kReduce.Source);
}
BENCHMARK(BM_ReadPng4096)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  InstallPictureLayer();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
