/*
 * Gives graphics no warnings by default, and loads or saves a file by opening a file stream and
 * passing it to the subclass's stream reader or writer.
 */
#include "pictures/graphic.h"

#include "base/file_stream.h"

const std::vector<std::string>& TGraphic::Warnings() const {
  static const std::vector<std::string> none;
  return none;
}

void TGraphic::LoadFromFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead);
  LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
  TFileStream stream(FileName, fmCreate);
  SaveToStream(stream);
}
