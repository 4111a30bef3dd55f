qubit $3;
h $3;
