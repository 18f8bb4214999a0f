# The two commands of the README. Each sets up the machine (packages, configure, build):
# run only what building and running the IDE needs, test the tests' tools as well.
.PHONY: run test build

build:
	bash scripts/setup out

run:
	bash scripts/setup --run out
	./out/bin/quill

test: build
	ctest --test-dir out --output-on-failure -j "$$(nproc)"
