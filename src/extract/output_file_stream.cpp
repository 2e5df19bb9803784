/*
 * Defines a GMimeStream subclass whose only working operation is write, which forwards to the
 * sink's OutputFile. NewOutputStream creates an instance, points it at the sink and constructs it
 * from position 0 with no end; GMime then reaches StreamWrite through the table set in class_init.
 * The first exception from OutputFile::Write is stored in the sink and reported to GMime as -1, so
 * the caller must check the sink after GMime returns.
 */
#include "extract/output_file_stream.h"

#include <string_view>

namespace {

// parent must stay the first member: Self casts a GMimeStream pointer straight to this struct.
struct PwOutputStream {
  GMimeStream parent;
  pw::extract::OutputSink* sink;
};

struct PwOutputStreamClass {
  GMimeStreamClass parent_class;
};

G_DEFINE_TYPE(PwOutputStream, pw_output_stream, GMIME_TYPE_STREAM)

PwOutputStream* Self(GMimeStream* stream) { return reinterpret_cast<PwOutputStream*>(stream); }

ssize_t StreamWrite(GMimeStream* stream, const char* buf, size_t len) {
  PwOutputStream* self = Self(stream);
  // After one failed write every later one is refused, so no bytes land after a gap.
  if (self->sink->error) {
    return -1;
  }
  try {
    self->sink->out.Write(std::string_view(buf, len));
  } catch (...) {
    self->sink->error = std::current_exception();
    return -1;
  }
  // position grows only by accepted bytes, so StreamTell gives the count written so far.
  stream->position += static_cast<gint64>(len);
  return static_cast<ssize_t>(len);
}

// Read, seek, reset, length and substream report failure; flush and close succeed without doing
// anything.
ssize_t StreamRead(GMimeStream*, char*, size_t) { return -1; }
int StreamFlush(GMimeStream*) { return 0; }
int StreamClose(GMimeStream*) { return 0; }
gboolean StreamEos(GMimeStream*) { return FALSE; }
int StreamReset(GMimeStream*) { return -1; }
gint64 StreamSeek(GMimeStream*, gint64, GMimeSeekWhence) { return -1; }
gint64 StreamTell(GMimeStream* stream) { return stream->position; }
gint64 StreamLength(GMimeStream*) { return -1; }
GMimeStream* StreamSubstream(GMimeStream*, gint64, gint64) { return nullptr; }

void pw_output_stream_class_init(PwOutputStreamClass* klass) {
  GMimeStreamClass* stream = &klass->parent_class;
  stream->read = StreamRead;
  stream->write = StreamWrite;
  stream->flush = StreamFlush;
  stream->close = StreamClose;
  stream->eos = StreamEos;
  stream->reset = StreamReset;
  stream->seek = StreamSeek;
  stream->tell = StreamTell;
  stream->length = StreamLength;
  stream->substream = StreamSubstream;
}

void pw_output_stream_init(PwOutputStream* self) { self->sink = nullptr; }

} // namespace

namespace pw::extract {

GObjectPtr<GMimeStream> NewOutputStream(OutputSink& sink) {
  InitGMime();
  auto* self = static_cast<PwOutputStream*>(g_object_new(pw_output_stream_get_type(), nullptr));
  self->sink = &sink;
  auto stream = GObjectPtr<GMimeStream>::Adopt(&self->parent);
  g_mime_stream_construct(stream.get(), 0, -1);
  return stream;
}

} // namespace pw::extract
