// The matting network's two heaviest layers (the decoder's dense 3 x 3 convolutions with bias and
// ReLU: 35 -> 16 channels at 480 x 270 and 59 -> 32 at 240 x 135) run alone by OpenCV's dnn,
// oneDNN (fp32, and bf16 where the CPU has AVX512_BF16) and XNNPACK (fp32), on 1 and on 2 threads,
// in one run; then the same with every library held to AVX2 (the program runs itself again with
// ONEDNN_MAX_CPU_ISA=AVX2 and OPENCV_CPU_DISABLE naming the AVX-512 sets; XNNPACK has no such
// switch). Median milliseconds of 30 passes and each library's ratio to OpenCV.
#include <omp.h>
#include <pthreadpool.h>
#include <unistd.h>
#include <xnnpack.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <oneapi/dnnl/dnnl.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/dnn.hpp>
#include <string>
#include <vector>

namespace {

// Timed passes behind each printed number. medianMs takes index kPasses / 2, so with 30 passes the
// result is the 16th smallest time, the upper of the two middle ones.
constexpr int kPasses = 30;
// Marks the process that main starts with execl: it measures once and returns, so the program does
// not start itself again without end.
constexpr const char* kChildFlag = "--held-to-avx2";

struct Layer {
  const char* name;
  int in, out, height, width;
};
// The names give width x height, but the fields after the channel counts hold the height first:
// 480x270 is written 270, 480.
constexpr Layer kLayers[] = {{"35->16 3x3 at 480x270", 35, 16, 270, 480}, {"59->32 3x3 at 240x135", 59, 32, 135, 240}};

// The untimed call in front keeps a library's first-use work, such as allocating buffers, out of
// the samples. nth_element puts just the wanted time in its sorted place, which is enough for a
// median.
double medianMs(const std::function<void()>& pass) {
  pass();
  std::vector<double> times;
  for (int i = 0; i < kPasses; ++i) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + kPasses / 2, times.end());
  return times[kPasses / 2];
}

// One set of data serves both openCV and oneDNN. The oneDNN memory objects point into these
// buffers without owning them, so the set must outlive every pass.
struct Tensors {
  cv::Mat input;    // [1, in, h, w]
  cv::Mat weights;  // [out, in, 3, 3]
  cv::Mat bias;     // [1, out]
};

Tensors tensors(const Layer& layer) {
  Tensors t;
  t.input.create(std::vector<int>{1, layer.in, layer.height, layer.width}, CV_32F);
  t.weights.create(std::vector<int>{layer.out, layer.in, 3, 3}, CV_32F);
  t.bias.create(1, layer.out, CV_32F);
  cv::randu(t.input, 0, 1);
  cv::randu(t.weights, -0.1, 0.1);
  cv::randu(t.bias, -0.1, 0.1);
  return t;
}

// addLayerToPrev joins each layer to the one added last, so the convolution has to be added before
// the ReLU. Padding of 1 on each side keeps the size under a 3 x 3 kernel (270 + 2 - 2 = 270).
double openCV(const Layer& layer, const Tensors& t) {
  cv::dnn::LayerParams conv;
  conv.type = "Convolution";
  conv.name = "conv";
  conv.set("kernel_size", 3);
  conv.set("pad", 1);
  conv.set("num_output", layer.out);
  conv.set("bias_term", true);
  // The layer expects its weights first and its bias second. The reshape turns the single row of,
  // say, 16 bias values into 16 rows of one without copying them.
  conv.blobs = {t.weights, t.bias.reshape(1, layer.out)};
  cv::dnn::LayerParams relu;
  relu.type = "ReLU";
  relu.name = "relu";
  cv::dnn::Net net;
  net.addLayerToPrev(conv.name, conv.type, conv);
  net.addLayerToPrev(relu.name, relu.type, relu);
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setInput(t.input);
  return medianMs([&] { net.forward(); });
}

// oneDNN with activations channels-last, weights in the layout the primitive picks, bias and
// ReLU fused; `type` is the activations' and weights' type (the result is fp32).
double oneDNN(const Layer& layer, const Tensors& t, dnnl::memory::data_type type, std::string* implementation) {
  using namespace dnnl;
  using tag = memory::format_tag;
  using dt = memory::data_type;
  // Created on the first call and shared by all later ones, whereas the stream is made anew for
  // each call.
  static engine cpu(engine::kind::cpu, 0);
  stream s(cpu);
  const memory::dims src{1, layer.in, layer.height, layer.width}, dst{1, layer.out, layer.height, layer.width},
      wei{layer.out, layer.in, 3, 3}, bia{layer.out};
  // An eltwise post-op with scale 1 and negative slope 0 is a plain ReLU, applied inside the
  // convolution primitive rather than as a second pass over the output.
  post_ops ops;
  ops.append_eltwise(1.0f, algorithm::eltwise_relu, 0.0f, 0.0f);
  primitive_attr attributes;
  attributes.set_post_ops(ops);
  convolution_forward::primitive_desc pd(
      convolution_forward::desc(prop_kind::forward_inference, algorithm::convolution_direct,
                                memory::desc(src, type, tag::nhwc), memory::desc(wei, type, tag::any),
                                memory::desc(bia, dt::f32, tag::x), memory::desc(dst, dt::f32, tag::nhwc), {1, 1},
                                {1, 1}, {1, 1}),
      attributes, cpu);
  *implementation = pd.impl_info_str();
  // The descriptors come from pd because the weights were declared with tag::any: only the created
  // primitive descriptor knows the layout it chose.
  memory input(pd.src_desc(), cpu), weights(pd.weights_desc(), cpu), output(pd.dst_desc(), cpu);
  memory plainInput({src, dt::f32, tag::nchw}, cpu, t.input.data),
      plainWeights({wei, dt::f32, tag::oihw}, cpu, t.weights.data);
  memory bias({bia, dt::f32, tag::x}, cpu, t.bias.data);
  // The reorders change the layout and, for bf16, also convert the values from fp32. They run once
  // before medianMs, so their cost is not part of the reported time.
  reorder(plainInput, input).execute(s, plainInput, input);
  reorder(plainWeights, weights).execute(s, plainWeights, weights);
  convolution_forward conv(pd);
  const double ms = medianMs([&] {
    conv.execute(s,
                 {{DNNL_ARG_SRC, input}, {DNNL_ARG_WEIGHTS, weights}, {DNNL_ARG_BIAS, bias}, {DNNL_ARG_DST, output}});
    // Execution may be asynchronous, so the wait belongs inside the timed pass; without it the
    // clock could stop before the work is done.
    s.wait();
  });
  return ms;
}

// Returns 0 when the operator cannot be created or set up, and the table then shows 0.00 for the
// time and its ratio.
double xnnpack(const Layer& layer, const Tensors& t, pthreadpool_t pool) {
  // Kernels in OHWI, activations in NHWC.
  std::vector<float> kernel(t.weights.total());
  // Moves the input channel from second to last place. With 35 inputs, o = 1, i = 3, k = 2 reads
  // (1 * 35 + 3) * 9 + 2 = 344 and writes (1 * 9 + 2) * 35 + 3 = 388.
  for (int o = 0; o < layer.out; ++o)
    for (int i = 0; i < layer.in; ++i)
      for (int k = 0; k < 9; ++k)
        kernel[(o * 9 + k) * layer.in + i] = t.weights.ptr<float>()[(o * layer.in + i) * 9 + k];
  std::vector<float> input(t.input.total()), output(std::size_t(layer.out) * layer.height * layer.width);
  // The input is drawn afresh in the range 0 to 1 instead of being reordered from t.input; only
  // times are compared, not outputs.
  cv::randu(cv::Mat(1, int(input.size()), CV_32F, input.data()), 0, 1);
  xnn_operator_t op = nullptr;
  // The output limits 0 and INFINITY act as the ReLU, so the operator does the same work as the
  // other two.
  if (xnn_create_convolution2d_nhwc_f32(1, 1, 1, 1, 3, 3, 1, 1, 1, 1, 1, layer.in, layer.out, layer.in, layer.out,
                                        kernel.data(), t.bias.ptr<float>(), 0.0f, INFINITY, 0,
                                        &op) != xnn_status_success ||
      xnn_setup_convolution2d_nhwc_f32(op, 1, layer.height, layer.width, input.data(), output.data(), pool) !=
          xnn_status_success) {
    return 0;
  }
  const double ms = medianMs([&] { xnn_run_operator(op, pool); });
  xnn_delete_operator(op);
  return ms;
}

// The thread count is set in three places: OpenCV's own setting, the OpenMP runtime, and the pool
// handed to XNNPACK. The pool is destroyed only after the last layer has run on it.
void measureOn(int threads, bool bf16) {
  cv::setNumThreads(threads);
  omp_set_num_threads(threads);
  pthreadpool_t pool = pthreadpool_create(std::size_t(threads));
  for (const Layer& layer : kLayers) {
    const Tensors t = tensors(layer);
    std::string implementation, bf16Implementation = "-";
    const double cv = openCV(layer, t);
    const double dnnlFp32 = oneDNN(layer, t, dnnl::memory::data_type::f32, &implementation);
    // Without bf16 the time stays 0 and the implementation "-", so the row keeps its columns and
    // shows 0.00 for both the time and the ratio.
    const double dnnlBf16 = bf16 ? oneDNN(layer, t, dnnl::memory::data_type::bf16, &bf16Implementation) : 0;
    const double xnn = xnnpack(layer, t, pool);
    std::printf("%-24s %7d %10.2f %12.2f %12.2f %12.2f %8.2f %8.2f %8.2f  %s / %s\n", layer.name, threads, cv, dnnlFp32,
                dnnlBf16, xnn, dnnlFp32 / cv, dnnlBf16 / cv, xnn / cv, implementation.c_str(),
                bf16Implementation.c_str());
  }
  pthreadpool_destroy(pool);
}

void measure(const char* heading) {
  xnn_initialize(nullptr);
  const auto bf16Bits = unsigned(dnnl::cpu_isa::avx512_core_bf16);
  // An instruction set value is a mask that includes the sets it builds on, so all of its bits
  // must be present. An AVX2 limit fails this test even on a CPU that has bf16.
  const bool bf16 = (unsigned(dnnl::get_effective_cpu_isa()) & bf16Bits) == bf16Bits;
  std::printf("\n%s (oneDNN's instruction set: %s)\n", heading,
              dnnl::get_effective_cpu_isa() == dnnl::cpu_isa::avx2 ? "AVX2" : "its best");
  std::printf("%-24s %7s %10s %12s %12s %12s %8s %8s %8s  oneDNN's implementation\n", "layer", "threads", "OpenCV ms",
              "oneDNN fp32", "oneDNN bf16", "XNNPACK fp32", "fp32/CV", "bf16/CV", "XNN/CV");
  for (int threads : {1, 2}) measureOn(threads, bf16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == kChildFlag) {
    measure("Held to AVX2 (OpenCV and oneDNN; XNNPACK as before)");
    return 0;
  }
  measure("Each library on the best instruction set it finds");
  // execl replaces the process without flushing stdio, so output still buffered, as it is when
  // stdout is a pipe, would be lost.
  std::fflush(stdout);
  const std::string self = "/proc/self/exe";
  // The limits are set in the environment and followed by a fresh start because the libraries pick
  // their instruction set once per process, and this one has already used them.
  setenv("ONEDNN_MAX_CPU_ISA", "AVX2", 1);
  setenv("OPENCV_CPU_DISABLE", "AVX512F,AVX512-COMMON,AVX512-SKX,AVX512BW,AVX512CD,AVX512DQ,AVX512VL,AVX512VNNI", 1);
  // Returns only on failure, so the lines after it are the error path.
  execl(self.c_str(), argv[0], kChildFlag, static_cast<char*>(nullptr));
  std::perror("cannot run the AVX2 half");
  return 1;
}
