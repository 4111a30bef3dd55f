OPENQASM 3;
include "stdgates.inc";
qubit[4] q;
def layer(angle a, qubit[2] r) { ry(a) r[0]; cz r[0], r[1]; }
for uint i in [0:2] { layer(0.25 * i, q[i:i + 1]); }
for int k in {1, 3} { sx q[k]; }
barrier q;
