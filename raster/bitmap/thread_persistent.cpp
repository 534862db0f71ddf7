/*
 * Closes update brackets, and sends OnChange only while no bracket is open.
 */
#include "raster/bitmap/thread_persistent.h"

#include "base/exceptions.h"

void TThreadPersistent::EndUpdate() {
  // An unpaired call raises rather than letting the nesting count go negative.
  if (updateNesting_ <= 0) throw EAssertionFailed("Unpaired TThreadPersistent.EndUpdate");
  --updateNesting_;
}

void TThreadPersistent::NotifyChanged() {
  if (updateNesting_ == 0 && OnChange) OnChange(this);
}
