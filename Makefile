# The two commands of the README. Both set up the machine (packages, configure, build).
.PHONY: run test build

build:
	bash scripts/setup out

run: build
	./out/bin/quill

test: build
	ctest --test-dir out --output-on-failure -j "$$(nproc)"
