#include "output/vector_writer.h"

#include "output/hpgl_writer.h"
#include "output/postscript_writer.h"

namespace zel {

void VectorWriter::polyline(std::span<const DevicePoint> points) {
  if (points.empty()) return;
  move_to(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) line_to(points[i]);
}

std::unique_ptr<VectorWriter> make_vector_writer(const DeviceMode& mode, ByteSink& out) {
  switch (mode.family) {
    case DeviceFamily::Hpgl: return std::make_unique<HpglWriter>(mode, out);
    case DeviceFamily::PostScript: return std::make_unique<PostScriptWriter>(mode, out);
    default: return nullptr;
  }
}

}  // namespace zel
