/*
 * Copies the face name, size, colour and style of another font under the owner lock, firing
 * OnChange once and only when some value differs.
 */
#include "base/font.h"

std::unique_lock<std::recursive_mutex> TFont::LockOwner() const {
  // With no owner lock this returns an empty lock, so callers can take it without a check.
  if (ownerLock_ == nullptr) return {};
  return std::unique_lock(*ownerLock_);
}

void TFont::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TFont*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  const auto lock = LockOwner();
  if (name_ == source->name_ && size_ == source->size_ && color_ == source->color_ &&
      style_ == source->style_)
    return;
  name_ = source->name_;
  size_ = source->size_;
  color_ = source->color_;
  style_ = source->style_;
  if (OnChange) OnChange(this);
}
