# The project's front door. `make run` sets everything up and runs the main job;
# `make test` sets everything up and runs the whole test suite.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_TSAN ?= build-tsan
BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 20

.PHONY: run build test bench clean

build:
	scripts/setup.sh $(BUILD)

run: build
	scripts/demo_clip.sh $(BUILD)/demo/clip.mp4
	$(BUILD)/quillmatte render $(BUILD)/demo/clip.mp4 -o $(BUILD)/demo/keyed.mov \
	  --preview $(BUILD)/demo/preview.png --threads 2 --log $(BUILD)/demo/plugin.log
	@echo "keyed clip: $(BUILD)/demo/keyed.mov  preview (frame | matte | keyed): $(BUILD)/demo/preview.png"

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, then the concurrency
# tests under ThreadSanitizer, then each fuzz target for FUZZ_SECONDS.
test:
	scripts/setup.sh $(BUILD_ASAN) -DQUILLMATTE_SANITIZE=address-undefined -DQUILLMATTE_BUILD_BENCH=OFF
	ctest --test-dir $(BUILD_ASAN) --output-on-failure -j 2
	QUILLMATTE_TARGET=qm_tsan_tests scripts/setup.sh $(BUILD_TSAN) -DQUILLMATTE_SANITIZE=thread -DQUILLMATTE_BUILD_BENCH=OFF
	ctest --test-dir $(BUILD_TSAN) --output-on-failure -j 2 -L tsan
	scripts/fuzz.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

bench: build
	scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ)
