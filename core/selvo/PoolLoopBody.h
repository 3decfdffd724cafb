#pragma once

#include <opencv2/core/utility.hpp>
#include <utility>

#include "dispatch/SyncAnnotation.h"

namespace selvo {

// A loop on OpenCV's pool that tells a race detector of the hand-overs the pool makes with its
// own atomics, which the detector cannot see. The pool's threads read this body where the
// caller keeps it (on its stack): what the caller did before run() happens before every
// stripe, and every stripe before the caller goes on after it.
template <typename F>
class PoolLoopBody : public cv::ParallelLoopBody {
 public:
  explicit PoolLoopBody(F f) : f_(std::move(f)) {}

  // The stripes of `range`, `stripes` of them, on the pool; what parallel_for_ throws (a thread
  // the pool could not start) goes to the caller.
  void run(const cv::Range& range, double stripes) const {
    platform::SyncAnnotation::release(this);
    cv::parallel_for_(range, *this, stripes);
    platform::SyncAnnotation::acquire(this);
  }

  void operator()(const cv::Range& range) const override {
    platform::SyncAnnotation::acquire(this);  // before any member is read
    f_(range);
    platform::SyncAnnotation::release(this);
  }

 private:
  F f_;
};

}  // namespace selvo
