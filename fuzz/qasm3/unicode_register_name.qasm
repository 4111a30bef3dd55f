bit[2]O3Pءc;
