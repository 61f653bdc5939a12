# Tesela: `make run` to start the app with demo data, `make test` to run every test.
.PHONY: all deps build run test bench clean

all: build

deps:
	@bash scripts/deps.sh

build: deps
	@bash scripts/build.sh

run: build
	@bash scripts/run.sh

test: build
	@bash scripts/test.sh

bench: build
	@bash scripts/bench.sh

clean:
	rm -rf build apps/web/dist packages/contracts/src/generated
